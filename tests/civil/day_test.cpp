#include "civil/day.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "civil/time_span.h"

namespace mekuri {
namespace {

// Civil dates against the calendar as published: leap years by the
// Gregorian rule, weekdays, and the day after each kind of month end.
TEST(CivilDay, NextDayAcrossMonthAndYearEnds) {
  struct {
    DayRecord from;
    int year, month, day, weekday;  // 0 Sunday
  } cases[] = {
      {make_day(2026, 12, 31, 23, 59), 2027, 1, 1, 5},  // New Year's Day 2027, a Friday
      {make_day(2028, 2, 28), 2028, 2, 29, 2},          // 2028 is a leap year
      {make_day(2027, 2, 28), 2027, 3, 1, 1},
      {make_day(1900, 2, 28), 1900, 3, 1, 4},   // 1900 is not
      {make_day(2000, 2, 28), 2000, 2, 29, 2},  // 2000 is
      {make_day(2026, 4, 30), 2026, 5, 1, 5},
  };
  for (const auto& c : cases) {
    const DayRecord next = next_day(c.from);
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    EXPECT_EQ(next.year, c.year);
    EXPECT_EQ(next.month, c.month);
    EXPECT_EQ(next.day, c.day);
    EXPECT_EQ(next.weekday, c.weekday);
    EXPECT_EQ(next.hour, c.from.hour);  // the time of day stays
    EXPECT_EQ(next.minute, c.from.minute);
  }
  EXPECT_EQ(make_day(2026, 12, 20).weekday, 0);  // a Sunday
}

TEST(CivilDay, WallSecondsBothWays) {
  for (const DayRecord& d : {make_day(1969, 12, 31, 23, 59), make_day(1970, 1, 1),
                             make_day(2026, 12, 19, 23, 0), make_day(2400, 2, 29, 12, 30)}) {
    const DayRecord back = from_wall_seconds(wall_seconds(d));
    EXPECT_EQ(wall_seconds(back), wall_seconds(d));
    EXPECT_EQ(back.weekday, d.weekday);
  }
  EXPECT_EQ(wall_seconds(start_of_day(make_day(2026, 12, 31, 23, 59))),
            wall_seconds(make_day(2026, 12, 31)));
  EXPECT_EQ(wall_seconds(add_days(make_day(2026, 12, 31, 8, 5), 2)),
            wall_seconds(make_day(2027, 1, 2, 8, 5)));
}

// Any number of days, as a calendar's length may give: the sum stops at the
// first or last day a date holds, never overflows.
TEST(CivilDay, AddDaysStopsAtTheEndsOfTheYears) {
  const DayRecord d = make_day(2026, 11, 30, 10, 0);
  struct {
    long long days;
    int year, month, day;
  } cases[] = {
      {1, 2026, 12, 1},
      {-1, 2026, 11, 29},
      {3600, 2036, 10, 8},
      {2900000, 9966, 11, 5},
      {std::numeric_limits<long long>::max(), 32767, 12, 31},
      {std::numeric_limits<long long>::min(), -32767, 1, 1},
  };
  for (const auto& c : cases) {
    const DayRecord got = add_days(d, c.days);
    EXPECT_EQ(std::tie(got.year, got.month, got.day, got.hour),
              std::tie(c.year, c.month, c.day, d.hour))
        << c.days;
  }
}

// The night rule and the state of a span at a time: `now` is counted from
// the start's day, a day later being 2400 more.
TEST(TimeSpan, NightRuleAndState) {
  struct {
    const char* what;
    TimeSpan span;
    int end_days;
    int now;
    bool begun, runs;
  } cases[] = {
      {"end before start: the next day", TimeSpan({23, 0}, {2, 0}), 1, 2330, true, true},
      {"past midnight, before its end", TimeSpan({23, 0}, {2, 0}), 1, 2400 + 159, true, true},
      {"past midnight, at its end", TimeSpan({23, 0}, {2, 0}), 1, 2400 + 200, true, false},
      {"end equal to start: over once begun", TimeSpan({9, 0}, {9, 0}), 0, 900, true, false},
      {"from 00:00", TimeSpan({0, 0}, {0, 30}), 0, 0, true, true},
      {"before 00:00's start", TimeSpan({0, 1}, {0, 30}), 0, 0, false, false},
      {"to 23:59", TimeSpan({23, 0}, {23, 59}), 0, 2358, true, true},
      {"at 23:59", TimeSpan({23, 0}, {23, 59}), 0, 2359, true, false},
      {"23:59 to 00:00", TimeSpan({23, 59}, {0, 0}), 1, 2359, true, true},
      {"no end: over once begun", TimeSpan({10, 0}), 0, 1000, true, false},
      {"no end, still to come", TimeSpan({10, 0}), 0, 959, false, false},
      {"an end days later", TimeSpan::ending_on({10, 0}, {12, 0}, 2), 2, 2 * 2400 + 1159, true,
       true},
      {"minutes past 59 keep the fields' order", TimeSpan({10, 75}, {11, 10}), 0, 1100, true, true},
      // A calendar's event may end thousands of years on.
      {"an end eight million days later", TimeSpan::ending_on({10, 0}, {10, 1}, 8687020), 8687020,
       2400 + 1000, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.span.end_days(), c.end_days);
    EXPECT_EQ(c.span.begun_at(c.now), c.begun);
    EXPECT_EQ(c.span.runs_at(c.now), c.runs);
  }
}

}  // namespace
}  // namespace mekuri
