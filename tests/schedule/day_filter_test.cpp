#include "schedule/day_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "schedule/entry.h"

namespace mekuri {
namespace {

// The vector look at a field and the byte-by-byte one agree on every byte
// value at every place.
TEST(DayFilter, VectorAndPlainClassesAgree) {
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at = 0; at < 16; ++at) {
      std::string bytes = "2026/12/20@10:00-11:00";
      bytes[at] = static_cast<char>(value);
      ASSERT_EQ(classify16(bytes.data()), classify16_plain(bytes.data()))
          << "byte " << value << " at " << at;
    }
  }
}

// The quick test of a field's date must never rule out a day the whole
// reading finds, and must agree with it on the usual layouts.
TEST(DateField, QuickDayTestNeverMissesAMatch) {
  const char* samples[] = {"sun",
                           "12/20",
                           "sun@10:30",
                           "2026/12/20",
                           "12/21@10:30",
                           "mon@10:30-11:00",
                           "2026/**/21@10:30",
                           "**/20@10:30-11:00",
                           "2026/12/21@10:30-11:00",
                           "sun#3@10:30",
                           "mon#3",
                           "wed#3@10:30-11:00",
                           "sun@23:00-02:00",
                           "12/20@22:00-01:30",
                           "2026/12/20@23:30-00:15",
                           "sun@ 9:00-08:00"};
  const std::string alphabet = "0123456789/@:- +*#\tmonsuX\x81";
  const DayRecord days[] = {make_day(2026, 12, 20), make_day(2026, 12, 21), make_day(2027, 1, 20)};
  const DayFilter filters[] = {{days[0], days[0]}, {days[1], days[1]}, {days[2], days[2]}};
  std::mt19937 rng(1220);
  for (const char* sample : samples) {
    for (int round = 0; round < 3000; ++round) {
      std::string field = sample;
      int changes = round < 10 ? 0 : static_cast<int>(rng() % 3);
      for (int k = 0; k < changes; ++k) {
        field[rng() % field.size()] = alphabet[rng() % alphabet.size()];
      }
      ScheduleEntry e;
      e.date_field = field;
      parse_date_field(e);
      for (std::size_t d = 0; d < std::size(days); ++d) {
        SCOPED_TRACE(field);
        if (falls_on(e, days[d])) {
          ASSERT_TRUE(filters[d].may_fall_on(field));
        }
        // The usual classic layouts are decided exactly, but for the month;
        // an n-th weekday is always a "maybe".
        const bool month_decided = group_of(e.shape) == ShapeGroup::weekday ||
                                   (group_of(e.shape) != ShapeGroup::nth_weekday &&
                                    (e.entry_month == 0 || e.entry_month == days[d].month));
        if (changes == 0 && month_decided) {
          ASSERT_EQ(filters[d].may_fall_on(field), falls_on(e, days[d]));
        }
      }
      // Yesterday's ranges past midnight, beside the days themselves: a
      // range of the usual layout is decided by its times as well.
      const DayFilter nights(days[1], days[1], &days[0]);
      const bool carried = falls_on(e, days[0]) && span_of(e) && span_of(e)->ends_next_day();
      if (carried || falls_on(e, days[1])) {
        ASSERT_TRUE(nights.may_fall_on(field));
      }
      if (changes == 0 && group_of(e.shape) == ShapeGroup::weekday) {
        ASSERT_EQ(nights.may_fall_on(field), carried || falls_on(e, days[1]));
      }
      // Two days at once: either may match.
      const DayFilter both(days[0], days[2]);
      ASSERT_EQ(both.may_fall_on(field),
                filters[0].may_fall_on(field) || filters[2].may_fall_on(field));
    }
  }
}

}  // namespace
}  // namespace mekuri
