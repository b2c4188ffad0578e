/*
 * Checks how a schedule line is split into an entry, how the entry's date field is read, and on
 * which days the entry then falls. The path is the same throughout: date_field is set,
 * parse_date_field fills in the shape, words and numbers, and only then do falls_on, still_to_come
 * and next_day_on get the entry, since they work from what parsing left there. Tables fix the
 * expected results for chosen fields. Two further tests compare with an independent reckoning
 * instead: sscanf for the reading of fields, and a walk from day to day for the search. The last
 * test builds its fields from date_forms itself, so it follows that table when rows change.
 */
#include "schedule/entry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>

namespace mekuri {
namespace {

using S = EntryShape;

// One field and what parsing must leave in the entry. A date part that the field lacks is 0, and
// so is a month of "**"; a time that it lacks is -1. An hour of -1 alone does not prove the time
// absent, as "12/25@-1:+5" is read as hour -1 and minute 5.
struct FieldCase {
  const char* field;
  S shape;
  // Compared with weekday_word for the weekday and n-th weekday shapes and with month_text for the
  // others. The month is expected as written, so " 1/05" must keep " 1" here while its number is
  // 1.
  std::string word_or_month;
  int year, month, day, sh, sm, eh, em;
};

// The length picks the candidate shape and the pattern must then read to its end. Separators are
// not all compared: "2026x12/25 10.30" has 16 bytes and still reads as a full date with a start,
// but "12-25" fails because its month text runs up to a slash that never comes.
TEST(DateField, ShapesAndFields) {
  const FieldCase cases[] = {
      {"sun", S::weekday, "sun", 0, 0, 0, -1, -1, -1, -1},
      {"Sun", S::weekday, "Sun", 0, 0, 0, -1, -1, -1, -1},
      {"12/25", S::month_day, "12", 0, 12, 25, -1, -1, -1, -1},
      {"**/01", S::month_day, "**", 0, 0, 1, -1, -1, -1, -1},
      {"00/01", S::month_day, "00", 0, 0, 1, -1, -1, -1, -1},
      {" 1/05", S::month_day, " 1", 0, 1, 5, -1, -1, -1, -1},
      {"sun@10:30", S::weekday_start, "sun", 0, 0, 0, 10, 30, -1, -1},
      {"sun@ 9:00", S::weekday_start, "sun", 0, 0, 0, 9, 0, -1, -1},
      {"2026/12/25", S::full_date, "12", 2026, 12, 25, -1, -1, -1, -1},
      {"2026/**/25", S::full_date, "**", 2026, 0, 25, -1, -1, -1, -1},
      {"12/25@10:30", S::month_day_start, "12", 0, 12, 25, 10, 30, -1, -1},
      {"mon@09:00-10:15", S::weekday_range, "mon", 0, 0, 0, 9, 0, 10, 15},
      {"2026/12/25@10:30", S::full_date_start, "12", 2026, 12, 25, 10, 30, -1, -1},
      {"12/25@10:30-11:00", S::month_day_range, "12", 0, 12, 25, 10, 30, 11, 0},
      {"2026/12/25@10:30-11:00", S::full_date_range, "12", 2026, 12, 25, 10, 30, 11, 0},
      {"12/25@-1:+5", S::month_day_start, "12", 0, 12, 25, -1, 5, -1, -1},
      {"2026x12/25 10.30", S::full_date_start, "12", 2026, 12, 25, 10, 30, -1, -1},
      // Lengths that fit no shape.
      {"sun@9:00", S::none, "", 0, 0, 0, -1, -1, -1, -1},
      {"12/25 ", S::none, "", 0, 0, 0, -1, -1, -1, -1},
      {"", S::none, "", 0, 0, 0, -1, -1, -1, -1},
      // A shape's length whose pattern does not read through: no half entry.
      {"12-25", S::none, "", 0, 0, 0, -1, -1, -1, -1},
      {"sun 10:30", S::none, "", 0, 0, 0, -1, -1, -1, -1},
      {"12/ab", S::none, "", 0, 0, 0, -1, -1, -1, -1},
      {"12/25@ab:cd", S::none, "", 0, 0, 0, -1, -1, -1, -1},
      {"/1234", S::none, "", 0, 0, 0, -1, -1, -1, -1},
      {"2026/12/25@10:30-xx:00", S::none, "", 0, 0, 0, -1, -1, -1, -1},
      // The n-th weekday forms share their lengths with the month-day ones.
      {"wed#2", S::nth_weekday, "wed", 0, 0, 0, -1, -1, -1, -1},
      {"fri#L", S::nth_weekday, "fri", 0, 0, 0, -1, -1, -1, -1},
      {"sun#1@09:00", S::nth_weekday_start, "sun", 0, 0, 0, 9, 0, -1, -1},
      {"sat#3@10:00-12:00", S::nth_weekday_range, "sat", 0, 0, 0, 10, 0, 12, 0},
      {"wed#2@9:0x", S::none, "", 0, 0, 0, -1, -1, -1, -1},
      // A field the month-day pattern reads keeps that meaning.
      {"abc#/5@1:00", S::month_day_start, "abc#", 0, 0, 5, 1, 0, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    ScheduleEntry e;
    e.date_field = c.field;
    parse_date_field(e);
    EXPECT_EQ(e.shape, c.shape);
    // For a field of no shape only the shape is checked; the word and numbers in its row are not
    // compared with anything.
    if (c.shape == S::none) continue;
    const ShapeGroup group = group_of(c.shape);
    const bool worded = group == ShapeGroup::weekday || group == ShapeGroup::nth_weekday;
    EXPECT_EQ(worded ? e.weekday_word : e.month_text, c.word_or_month);
    EXPECT_EQ(e.entry_year, c.year);
    EXPECT_EQ(e.entry_month, c.month);
    EXPECT_EQ(e.entry_day, c.day);
    EXPECT_EQ(e.start_hour, c.sh);
    EXPECT_EQ(e.start_minute, c.sm);
    EXPECT_EQ(e.end_hour, c.eh);
    EXPECT_EQ(e.end_minute, c.em);
  }
}

// The cut is at the first comma, so later commas stay in the text: "12/25,a,b" gives "a,b". Just
// one leading '#' is taken as the mark of importance, and a second one stays in the field, as
// "##12/25" gives "#12/25". An empty field or text still makes an entry; a line without a comma
// makes none.
TEST(EntryLine, Split) {
  struct {
    const char* line;
    bool entry;
    bool important;
    const char* field;
    const char* text;
  } cases[] = {
      {"12/25,a,b", true, false, "12/25", "a,b"}, {"12/25,", true, false, "12/25", ""},
      {",text", true, false, "", "text"},         {"#12/25,x", true, true, "12/25", "x"},
      {"##12/25,x", true, true, "#12/25", "x"},   {"#,x", true, true, "", "x"},
      {"no comma here", false, false, "", ""},    {"", false, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto e = split_entry_line(c.line);
    ASSERT_EQ(e.has_value(), c.entry);
    // A line without a comma gave an empty optional, which must not be dereferenced below.
    if (!e) continue;
    EXPECT_EQ(e->important, c.important);
    EXPECT_EQ(e->date_field, c.field);
    EXPECT_EQ(e->entry_text, c.text);
  }
}

// Gives the date rules an entry with only its date field set and parsed. A field that fits no form
// comes back with shape none rather than as an error, which lets the tables below include such
// fields.
ScheduleEntry parsed(const char* field) {
  ScheduleEntry e;
  e.date_field = field;
  parse_date_field(e);
  return e;
}

// The two answers differ on purpose. falls_on is about the one day, while still_to_come turns
// false only for a field without a shape or one whose year leaves no day ahead. A form without a
// year therefore stays "to come" even if it can never match, such as "13/01" or "Sun". The clock
// plays no part: an entry for 09:00-10:00 is still to come at 12:00 on its day.
TEST(DateRules, FallsOnAndStillToCome) {
  struct {
    const char* field;
    DayRecord day;
    bool falls;
    bool to_come;
  } cases[] = {
      {"sun", make_day(2026, 12, 20), true, true},
      {"Sun", make_day(2026, 12, 20), false, true},
      {"sunday", make_day(2026, 12, 20), false, false},  // length 6: no shape
      {"mon", make_day(2026, 12, 20), false, true},
      {"**/01", make_day(2026, 7, 1), true, true},
      {"**/01", make_day(2026, 7, 2), false, true},
      {"13/01", make_day(2026, 1, 1), false, true},
      {"01/32", make_day(2026, 1, 31), false, true},
      {"12/25", make_day(2026, 12, 25), true, true},
      {"12/25", make_day(2027, 12, 25), true, true},
      // Every month of one year: ahead until its day in December.
      {"2026/**/25", make_day(2026, 11, 30), false, true},
      {"2026/**/25", make_day(2026, 12, 20), false, true},
      {"2026/**/25", make_day(2026, 12, 26), false, false},
      {"2026/**/25", make_day(2027, 1, 1), false, false},
      {"2026/**/25", make_day(2026, 1, 25), true, true},
      {"2026/**/25", make_day(2027, 1, 25), false, false},
      {"2026/03/10", make_day(2026, 3, 10, 23, 59), true, true},
      {"2026/03/10", make_day(2026, 3, 11), false, false},
      {"2026/03/10", make_day(2025, 12, 31), false, true},
      {"2026/03/10", make_day(2026, 2, 28), false, true},
      {"2026/03/10@09:00-10:00", make_day(2026, 3, 10, 12, 0), true, true},
      {"sun@9:00", make_day(2026, 12, 20), false, false},
      // The n-th weekday of the month. December 2026 begins on a Tuesday and
      // has five Wednesdays but four Sundays.
      {"tue#1", make_day(2026, 12, 1), true, true},
      {"tue#1", make_day(2026, 12, 8), false, true},
      {"wed#1", make_day(2026, 12, 2), true, true},
      {"wed#2@10:00", make_day(2026, 12, 9), true, true},
      {"wed#2@10:00-11:00", make_day(2026, 12, 16), false, true},
      {"wed#5", make_day(2026, 12, 30), true, true},
      {"sun#4", make_day(2026, 12, 27), true, true},
      {"sun#5", make_day(2026, 12, 27), false, true},  // no fifth Sunday this month
      {"sun#L", make_day(2026, 12, 27), true, true},
      {"sun#L", make_day(2026, 12, 20), false, true},
      {"thu#L@09:00", make_day(2026, 12, 31), true, true},  // the month's last day
      {"fri#1@09:00", make_day(2027, 1, 1), true, true},    // and the next month's first
      // The last Tuesday of February, in a leap year and not.
      {"tue#L", make_day(2028, 2, 29), true, true},
      {"tue#L", make_day(2028, 2, 22), false, true},
      {"tue#L", make_day(2027, 2, 23), true, true},
      {"Wed#2", make_day(2026, 12, 9), false, true},
      {"wed#6", make_day(2026, 12, 9), false, true},
      {"wed#0", make_day(2026, 12, 9), false, true},
      {"wed#x", make_day(2026, 12, 9), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " on " + std::to_string(c.day.year) + "-" +
                 std::to_string(c.day.month) + "-" + std::to_string(c.day.day));
    ScheduleEntry e = parsed(c.field);
    EXPECT_EQ(falls_on(e, c.day), c.falls);
    EXPECT_EQ(still_to_come(e, c.day), c.to_come);
  }
}

// Numbers are written without leading zeros, so 5 May 2040 becomes "2040-5-5". Texts compared with
// this must be written the same way or be passed through it first.
std::string iso(const DayRecord& d) {
  return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

// An empty optional becomes "none", the word the table below uses, so a day found and no day at
// all can be compared as plain strings.
std::string iso(const std::optional<DayRecord>& d) { return d ? iso(*d) : "none"; }

// The next day is found from the form, however far ahead it lies, and a
// date that no calendar has is known without looking for it.
TEST(DateRules, NextDayFromTheForm) {
  // A Sunday, and the search includes the day it starts from: "sun" must give this very day, while
  // "12/19", just missed, must wait for 2027.
  const DayRecord sunday = make_day(2026, 12, 20);
  struct {
    const char* field;
    DayRecord from;
    const char* next;
  } cases[] = {
      {"sun", sunday, "2026-12-20"},
      {"mon@09:00", sunday, "2026-12-21"},
      {"sat", sunday, "2026-12-26"},
      {"Sun", sunday, "none"},
      {"12/25", sunday, "2026-12-25"},
      {"12/19", sunday, "2027-12-19"},
      {"02/29", sunday, "2028-2-29"},
      {"02/29", make_day(2096, 3, 1), "2104-2-29"},  // 2100 is no leap year
      {"02/30", sunday, "none"},
      {"04/31", sunday, "none"},
      {"13/01", sunday, "none"},
      {"01/32", sunday, "none"},
      {"01/00", sunday, "none"},
      {"**/31", make_day(2027, 2, 1), "2027-3-31"},
      {"**/30", make_day(2027, 1, 31), "2027-3-30"},
      {"**/31", make_day(2026, 12, 31), "2026-12-31"},
      {"**/32", sunday, "none"},
      {"2026/12/25@18:00", sunday, "2026-12-25"},
      {"2026/12/19", sunday, "none"},
      {"2025/12/25", sunday, "none"},
      {"2026/02/29", make_day(2026, 1, 1), "none"},
      {"2028/02/29", sunday, "2028-2-29"},
      {"2040/05/05", sunday, "2040-5-5"},  // further than any walk would look
      {"2026/**/25", make_day(2026, 11, 26), "2026-12-25"},
      {"2026/**/25", make_day(2026, 12, 26), "none"},
      {"2027/**/31", make_day(2027, 2, 1), "2027-3-31"},
      {"2027/**/31", make_day(2027, 12, 31), "2027-12-31"},
      {"999999/1/1", sunday, "none"},  // past the years the calendar counts
      {"wed#2", sunday, "2027-1-13"},
      {"sun#4", sunday, "2026-12-27"},
      {"sun#5", sunday, "2027-1-31"},  // the next month with five Sundays
      {"sun#L", make_day(2026, 12, 28), "2027-1-31"},
      {"tue#L", make_day(2028, 2, 23), "2028-2-29"},
      {"wed#0", sunday, "none"},
      {"wed#6", sunday, "none"},
      {"Wed#2", sunday, "none"},
      {"sunday", sunday, "none"},  // no form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " from " + iso(c.from));
    const std::optional<DayRecord> next = next_day_on(parsed(c.field), c.from);
    std::string want = c.next;
    if (want != "none") {
      // Written short above; the day itself must be one the calendar has.
      int y = 0, m = 0, d = 0;
      // Stops at a row whose expected date is mistyped, before unread numbers could reach
      // make_day.
      ASSERT_EQ(std::sscanf(c.next, "%d-%d-%d", &y, &m, &d), 3);
      want = iso(make_day(y, m, d));
    }
    EXPECT_EQ(iso(next), want);
    // Two checks on the record itself, beyond its date: its weekday must be the one make_day works
    // out for that date, and falls_on must accept it, so the search and the day test cannot drift
    // apart.
    if (next) {
      EXPECT_EQ(next->weekday, make_day(next->year, next->month, next->day).weekday);
      EXPECT_TRUE(falls_on(parsed(c.field), *next));
    }
  }
}

// Against walking day by day to the first day the entry falls on, from
// days across 2100 (no leap year) at every weekday and place in the month.
TEST(DateRules, NextDayAgreesWithWalkingDayByDay) {
  const char* const fields[] = {
      "sun",   "wed@07:30-08:00", "01/01",       "12/31",       "02/28",
      "02/29", "03/01",           "**/01",       "**/29",       "**/30",
      "**/31", "2100/02/28",      "2099/12/31",  "2101/**/31",  "2100/**/29",
      "mon#1", "fri#5",           "sat#5@09:00", "thu#L",       "sun#L@10:00-11:00",
      "tue#4", "2104/02/29",      "2100/03/01",  "07/04@12:00", "**/15@08:00-09:00",
  };
  for (const char* field : fields) {
    const ScheduleEntry e = parsed(field);
    ASSERT_NE(e.shape, EntryShape::none) << field;
    // Starting days run from 2095 through 2105, 13 days apart. As 13 is one less than two weeks,
    // each start lies one weekday earlier than the last, and seven starts in a row meet all seven
    // weekdays.
    for (DayRecord from = make_day(2095, 1, 1); from.year < 2106;) {
      std::optional<DayRecord> walked;
      DayRecord day = from;
      // Far enough for every form here; a dated one only within its year.
      const int last_year = e.entry_year > 0 ? e.entry_year : 2115;
      // The walk begins at the starting day itself, as the search must. For a dated entry whose
      // year is already over the loop never runs, so walked stays empty and "none" is expected.
      // For the others 2115 is far enough: the rarest, "02/29", asked for from 2105, comes in
      // 2108.
      for (; day.year <= last_year; day = next_day(day)) {
        if (falls_on(e, day)) {
          walked = day;
          break;
        }
      }
      ASSERT_EQ(iso(next_day_on(e, from)), iso(walked)) << field << " from " << iso(from);
      for (int k = 0; k < 13; ++k) from = next_day(from);
    }
  }
}

// The whole word must match, in lower case: neither a capital nor a longer name beginning with the
// right letters counts, and -1 means no weekday. That is why "Sun" can have a weekday's shape and
// yet fall on no day.
TEST(DateRules, WeekdayWordsAreExact) {
  EXPECT_EQ(weekday_index("sun"), 0);
  EXPECT_EQ(weekday_index("sat"), 6);
  EXPECT_EQ(weekday_index("Mon"), -1);
  EXPECT_EQ(weekday_index("monday"), -1);
  EXPECT_EQ(weekday_index(""), -1);
}

// The scanner stands in for sscanf with the file format's patterns; on any
// field it must read what sscanf reads, and fail where sscanf stops early.
TEST(DateField, ScannerAgreesWithSscanf) {
  // The classic layouts, one for each length. The count expected is the numbers plus one for the
  // bracketed text, since sscanf does not count the suppressed %*c: length 11 has three numbers
  // and so expects 4.
  struct Pattern {
    std::size_t length;
    const char* format;
    int numbers;  // %d conversions
    bool year;
    int expected;  // assignments when the pattern reads through
  } patterns[] = {
      {5, "%[^/]%*c%d", 1, false, 2},
      {9, "%[^@]%*c%d%*c%d", 2, false, 3},
      {10, "%d%*c%[^/]%*c%d", 2, true, 3},
      {11, "%[^/]%*c%d%*c%d%*c%d", 3, false, 4},
      {15, "%[^@]%*c%d%*c%d%*c%d%*c%d", 4, false, 5},
      {16, "%d%*c%[^/]%*c%d%*c%d%*c%d", 4, true, 5},
      {17, "%[^/]%*c%d%*c%d%*c%d%*c%d%*c%d", 5, false, 6},
      {22, "%d%*c%[^/]%*c%d%*c%d%*c%d%*c%d%*c%d", 6, true, 7},
  };
  // Besides digits it holds the separators, the signs and blanks that %d accepts before a number,
  // the '#' of the n-th weekday, letters that stop a number, and a byte outside ASCII.
  const std::string alphabet = "0123456789/@:- +*#\tabX\x81";
  // The seed is fixed, so each run tries the same fields and a failure can be repeated.
  std::mt19937 rng(20261220);
  for (const auto& p : patterns) {
    for (int round = 0; round < 4000; ++round) {
      std::string field;
      // Half the fields start from a well-formed one, then get a few bytes changed.
      const char* sample = p.length == 5    ? "12/25"
                           : p.length == 9  ? "sun@10:30"
                           : p.length == 10 ? "2026/12/25"
                           : p.length == 11 ? "12/25@10:30"
                           : p.length == 15 ? "sun@10:30-11:00"
                           : p.length == 16 ? "2026/12/25@10:30"
                           : p.length == 17 ? "12/25@10:30-11:00"
                                            : "2026/12/25@10:30-11:00";
      field = sample;
      int changes = round % 2 == 0 ? static_cast<int>(rng() % 3) : static_cast<int>(p.length);
      for (int k = 0; k < changes; ++k) {
        // Bytes are replaced, never added or removed, so the field keeps the length that pairs it
        // with this pattern.
        field[rng() % p.length] = alphabet[rng() % alphabet.size()];
      }
      // The bracketed conversions carry no width limit, but a field has at most 22 bytes, so the
      // text and its ending zero fit.
      char text[64] = {0};
      int n[6] = {-7, -7, -7, -7, -7, -7};
      int got;
      // With a year the first number comes before the text, so the pointers must follow in that
      // order. Shorter formats leave the last pointers unused, which sscanf allows.
      if (p.year) {
        got = std::sscanf(field.c_str(), p.format, &n[0], text, &n[1], &n[2], &n[3], &n[4], &n[5]);
      } else {
        got = std::sscanf(field.c_str(), p.format, text, &n[0], &n[1], &n[2], &n[3], &n[4]);
      }
      ScheduleEntry e;
      e.date_field = field;
      parse_date_field(e);
      SCOPED_TRACE(field);
      // Where the classic pattern fails, a '#' after the word makes the
      // n-th weekday form of that length.
      if (group_of(e.shape) == ShapeGroup::nth_weekday) {
        // An n-th weekday may only take over what the classic pattern refused. In "wed#2" the text
        // up to a slash swallows the whole field, so sscanf assigns 1 value instead of 2.
        ASSERT_NE(got, p.expected);
        ASSERT_EQ(field[3], '#');
        continue;
      }
      ASSERT_EQ(e.shape != S::none, got == p.expected);
      // sscanf may have filled some values before stopping, but the parser keeps no half entry, so
      // there is nothing more to compare.
      if (got != p.expected) continue;
      // Gathers the entry's numbers in the order sscanf assigned them: year, day, then times. The
      // month is missing because both sides keep it as text.
      std::vector<int> mine;
      if (p.year) mine.push_back(e.entry_year);
      if (group_of(e.shape) == ShapeGroup::weekday) {
        ASSERT_EQ(e.weekday_word, text);
      } else {
        ASSERT_EQ(e.month_text, text);
        mine.push_back(e.entry_day);
      }
      for (int t : {e.start_hour, e.start_minute, e.end_hour, e.end_minute}) {
        // Stops at the pattern's own count, so times the form lacks are not compared. Length 9
        // takes the start's hour and minute; length 10 is already full with year and day.
        if (static_cast<int>(mine.size()) < p.numbers) mine.push_back(t);
      }
      for (int i = 0; i < p.numbers; ++i) ASSERT_EQ(mine[i], n[i]) << "number " << i;
    }
  }
}

// A number too large for int is still read, not refused, and must come out as sscanf gives it.
// With glibc and a 64-bit long the value is cut to its low 32 bits: 99999999999 becomes 1215752191
// and 2147483648 becomes -2147483648. The longest text is first held at the largest long, which
// then narrows to -1.
TEST(DateField, DecimalOverflowNarrowsLikeGlibc) {
  for (const char* text :
       {"99999999999", "-99999999999", "99999999999999999999999", "2147483648"}) {
    int theirs = 0, mine = 0;
    std::sscanf(text, "%d", &theirs);
    std::size_t pos = 0;
    ASSERT_TRUE(scan_decimal(text, pos, mine));
    EXPECT_EQ(mine, theirs) << text;
  }
}

// Every row's layout, filled in with numbers and a word, reads as that
// row's shape with each number from the place the layout gives it.
TEST(DateField, EveryLayoutReadsAsItsOwnRow) {
  for (const DateForm& form : date_forms) {
    std::string field(form.layout);
    // Replaces each occurrence, searching from the front again every time, so the new text must
    // not contain the part it replaces or the loop would not end. A part the layout lacks changes
    // nothing.
    auto fill = [&](std::string_view part, std::string_view with) {
      for (std::size_t at = field.find(part); at != std::string::npos; at = field.find(part)) {
        field.replace(at, part.size(), with);
      }
    };
    fill("www", "tue");
    fill("#n", "#3");
    fill("YYYY", "2027");
    fill("MM", "11");
    fill("DD", "24");
    // The start 08:15, the end 19:45.
    fill("hh:mm-hh:mm", "08:15-19:45");
    // Must come after the range: run first, it would put 08:15 into both halves and the end would
    // never be 19:45.
    fill("hh:mm", "08:15");
    SCOPED_TRACE(field);
    // Each replacement is as long as its part, so the length must still be the row's; parsing
    // depends on it.
    ASSERT_EQ(field.size(), form.length);
    ScheduleEntry e;
    e.date_field = field;
    parse_date_field(e);
    EXPECT_EQ(e.shape, form.shape);
    // A negative place means the form has no such part, and the entry must then keep its empty
    // word or 0.
    EXPECT_EQ(e.weekday_word, form.places.word >= 0 ? "tue" : "");
    EXPECT_EQ(e.week, form.places.week >= 0 ? 3 : 0);
    EXPECT_EQ(e.entry_year, form.places.year >= 0 ? 2027 : 0);
    EXPECT_EQ(e.entry_month, form.places.month >= 0 ? 11 : 0);
    EXPECT_EQ(e.entry_day, form.places.day >= 0 ? 24 : 0);
    const bool start = form.times != FormTimes::none, end = form.times == FormTimes::range;
    // Hour and minute are checked as one number: 8 * 100 + 15 is 815, and two absent values of -1
    // give -101.
    EXPECT_EQ(e.start_hour * 100 + e.start_minute, start ? 815 : -101);
    EXPECT_EQ(e.end_hour * 100 + e.end_minute, end ? 1945 : -101);
  }
}

}  // namespace
}  // namespace mekuri
