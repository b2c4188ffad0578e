#pragma once
// The day record of a run: a civil date with its weekday and the time of day,
// and the clock that gives it. Date arithmetic works on whole days, so
// daylight-saving changes and years outside time_t's range cannot move it.

#include <chrono>
#include <ctime>

namespace mekuri {

struct day_record {
  int year = 1970;  // full year
  int month = 1;    // 1 to 12
  int day = 1;      // day of the month
  int weekday = 4;  // 0 Sunday to 6 Saturday
  int hour = 0;
  int minute = 0;
};

day_record make_day(int year, int month, int day, int hour = 0, int minute = 0);
day_record from_tm(const std::tm& tm);
// The same time of day on the next calendar day.
day_record next_day(const day_record& d);
std::chrono::sys_days to_sys_days(const day_record& d);

// The calendar seconds of a local time in the environment's time zone.
std::time_t local_seconds(const day_record& d);

bool is_leap_year(int year);
int month_length(int year, int month);

// What the clock gave when the run began: the calendar seconds (the saying's
// seed) and the local time they stand for.
struct clock_reading {
  std::time_t seconds = 0;
  day_record local;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual clock_reading now() = 0;
};

}  // namespace mekuri
