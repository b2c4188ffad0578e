#pragma once
// Civil dates: a day of the calendar with its weekday and a time of day.
// Arithmetic works on whole days (sys_days), so daylight-saving changes and
// years outside time_t's range cannot move it.

#include <chrono>
#include <ctime>

namespace mekuri {

struct DayRecord {
  int year = 1970;  // full year
  int month = 1;    // 1 to 12
  int day = 1;      // day of the month
  int weekday = 4;  // 0 Sunday to 6 Saturday
  int hour = 0;
  int minute = 0;
};

DayRecord make_day(int year, int month, int day, int hour = 0, int minute = 0);
DayRecord from_tm(const std::tm& tm);
// The same time of day on the next calendar day.
DayRecord next_day(const DayRecord& d);
DayRecord previous_day(const DayRecord& d);
std::chrono::sys_days to_sys_days(const DayRecord& d);

// The seconds from 1970-01-01 00:00 to this day and time on the same wall
// clock, as if the time zone were UTC: a time zone's offset turns it into
// an instant.
long long wall_seconds(const DayRecord& d);
// The day and time those seconds stand for on the same wall clock.
DayRecord from_wall_seconds(long long seconds);
// The same day at 00:00.
DayRecord start_of_day(const DayRecord& d);
// The same time of day `days` calendar days later (earlier when negative).
DayRecord add_days(const DayRecord& d, long long days);

bool is_leap_year(int year);
int month_length(int year, int month);

}  // namespace mekuri
