/*
 * Converts between civil dates and counts of days since 1970-01-01, and does its date arithmetic
 * on those counts. Results built from a count pass through from_sys_days, which works out the
 * weekday afresh, while to_sys_days reads just year, month and day, so a wrong weekday in the
 * input is not carried on. Hour and minute are copied along without a range check.
 */
#include "civil/day.h"

#include <algorithm>

namespace mekuri {

using namespace std::chrono;

namespace {

DayRecord from_sys_days(sys_days days, int hour, int minute) {
  year_month_day ymd{days};
  DayRecord d;
  d.year = static_cast<int>(ymd.year());
  d.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  d.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  d.weekday = static_cast<int>(weekday{days}.c_encoding());
  d.hour = hour;
  d.minute = minute;
  return d;
}

}  // namespace

sys_days to_sys_days(const DayRecord& d) {
  return sys_days{year{d.year} / month{static_cast<unsigned>(d.month)} /
                  day{static_cast<unsigned>(d.day)}};
}

// A day past the month's end runs on into the next month: 2023-02-30 comes out as 2023-03-02. The
// month itself must be 1 to 12.
DayRecord make_day(int y, int m, int dd, int hour, int minute) {
  return from_sys_days(
      sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(dd)}}, hour,
      minute);
}

// The weekday is taken from tm_wday as it stands, so the caller's tm must have it filled in.
DayRecord from_tm(const std::tm& tm) {
  DayRecord d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.weekday = tm.tm_wday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  return d;
}

DayRecord next_day(const DayRecord& d) {
  return from_sys_days(to_sys_days(d) + days{1}, d.hour, d.minute);
}

DayRecord previous_day(const DayRecord& d) {
  return from_sys_days(to_sys_days(d) - days{1}, d.hour, d.minute);
}

long long wall_seconds(const DayRecord& d) {
  return static_cast<long long>(to_sys_days(d).time_since_epoch().count()) * 86400 +
         d.hour * 3600LL + d.minute * 60LL;
}

DayRecord from_wall_seconds(long long seconds) {
  // Floor division: a time before 1970 still has a day that began before it.
  long long day = seconds / 86400;
  long long rest = seconds % 86400;
  // Division truncates towards zero: -1 gives day 0 and rest -1, which become day -1 and 86399,
  // that is 1969-12-31 23:59.
  if (rest < 0) {
    rest += 86400;
    --day;
  }
  return from_sys_days(sys_days{days{day}}, static_cast<int>(rest / 3600),
                       static_cast<int>(rest % 3600 / 60));
}

DayRecord start_of_day(const DayRecord& d) { return from_sys_days(to_sys_days(d), 0, 0); }

DayRecord add_days(const DayRecord& d, long long n) {
  // A length read from a file may be anything: past the years a civil date
  // holds it stops at the first or last day, and no sum overflows.
  const long long from = to_sys_days(d).time_since_epoch().count();
  const long long first = sys_days{year::min() / January / 1}.time_since_epoch().count();
  const long long last = sys_days{year::max() / December / 31}.time_since_epoch().count();
  const long long to = from + std::clamp(n, first - from, last - from);
  return from_sys_days(sys_days{days{to}}, d.hour, d.minute);
}

bool is_leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_length(int y, int m) {
  static constexpr int month_days[24] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31,
                                         31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The second twelve entries serve leap years: February 2024 reads index 12 + 1, which is 29. A
  // month outside 1 to 12 would read the wrong entry or leave the table.
  return month_days[(is_leap_year(y) ? 12 : 0) + (m - 1)];
}

}  // namespace mekuri
