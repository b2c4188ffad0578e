#include "civil/day.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mekuri
