/*
 * Prints the date header and the month calendar to a fake screen and compares the captured text,
 * escape sequences included. The helpers take a day and a colour switch, make a fresh screen for
 * each call and return everything written to it. Further tests look at the parts beneath:
 * full-width digits, month lengths and the attribute of a single calendar cell.
 */
#include "dates/header.h"

#include <gtest/gtest.h>

#include "dates/calendar.h"
#include "support.h"

namespace mekuri {
namespace {

// The second argument is a least number of digits, not a limit: 12 at 4 gains two zeros, while
// 12345 at 2 keeps all its digits. The minus sign is not written, and -5 at 4 comes out with three
// digits.
TEST(FullWidth, Digits) {
  const std::tuple<int, int, const char*> cases[] = {
      {0, 2, "００"},           {7, 0, "７"},      {12, 4, "００１２"},
      {12345, 2, "１２３４５"}, {-5, 4, "００５"},
  };
  for (auto [value, mode, expected] : cases) EXPECT_EQ(to_fullwidth(value, mode), expected);
}

// Only the palette is chosen here. The holiday names expected below are those of the fixed table,
// which ignores the year: 15 January is 成人の日 even in 2006, when the law had already moved it to a
// Monday.
DateStyle style(bool color) { return {color ? color_palette : plain_palette}; }

std::string header(DayRecord d, bool color) {
  testing::FakeScreen s;
  print_header(s.console, d, style(color));
  return s.text();
}

const std::string title =
    "===== 千代乃ちゃんの予定表 version 4.22 /R.1 ==================================\n\n";

// Month, day and minute are padded to two digits but the hour is not: 9:05 gives ９：０５. With
// colour, the red escape and its reset are written even around an empty holiday name; without
// colour, such a line still ends in its two spaces.
TEST(Header, DateLines) {
  struct {
    DayRecord day;
    bool color;
    const char* line;
  } cases[] = {
      {make_day(1996, 1, 1, 9, 5), false, "１９９６／０１／０１（月）  ９：０５  元旦"},
      {make_day(1996, 1, 1, 9, 5), true,
       "１９９６／０１／０１（月）  ９：０５  \x1b[31m元旦\x1b[m"},
      {make_day(2026, 12, 21, 0, 0), true, "２０２６／１２／２１（月）  ０：００  \x1b[31m\x1b[m"},
      {make_day(2026, 12, 21, 14, 30), false, "２０２６／１２／２１（月）  １４：３０  "},
      {make_day(2006, 1, 15, 8, 0), true,
       "２００６／０１／１５（\x1b[31m日\x1b[m）  ８：００  \x1b[31m成人の日\x1b[m"},
      {make_day(2006, 1, 15, 8, 0), false, "２００６／０１／１５（日）  ８：００  成人の日"},
      {make_day(2026, 12, 19, 8, 0), true,
       "２０２６／１２／１９（\x1b[36m土\x1b[m）  ８：００  \x1b[31m\x1b[m"},
      {make_day(2030, 5, 3, 8, 0), false, "２０３０／０５／０３（金）  ８：００  憲法記念日"},
      {make_day(2031, 5, 4, 8, 0), false, "２０３１／０５／０４（日）  ８：００  国民の休日"},
      {make_day(2032, 5, 5, 8, 0), false, "２０３２／０５／０５（水）  ８：００  こどもの日"},
      {make_day(2028, 2, 29, 8, 0), false, "２０２８／０２／２９（火）  ８：００  "},
      {make_day(2026, 12, 31, 8, 0), false, "２０２６／１２／３１（木）  ８：００  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(header(c.day, c.color), title + c.line + "\n\n");
  }
}

TEST(Header, ShiftJisBytes) {
  testing::FakeScreen s(OutputMode::stream, "", Encoding::cp932);
  print_header(s.console, make_day(1996, 1, 1, 9, 5), style(false));
  const std::string text = s.text();
  // The title ends with the first empty line, so skipping both newlines leaves just the date line
  // to compare.
  const std::string line = text.substr(text.find("\n\n") + 2);
  // Full-width characters take two bytes each (\x82\x50 is １), while the spaces between the fields
  // stay single bytes.
  EXPECT_EQ(line,
            "\x82\x50\x82\x58\x82\x58\x82\x55\x81\x5E\x82\x4F\x82\x50\x81\x5E\x82\x4F\x82\x50"
            "\x81\x69\x8C\x8E\x81\x6A  \x82\x58\x81\x46\x82\x4F\x82\x54  \x8C\xB3\x92\x55\n\n");
}

std::string calendar(DayRecord d, bool color) {
  testing::FakeScreen s;
  show_calendar(s.console, d, style(color));
  return s.text();
}

// A calendar has four lines besides its weeks: the title, an empty line, the weekday names and a
// closing empty line. March 1996 starts on a Friday, so 5 blanks and 31 days fill six rows, 10
// lines in all; February 2015 fits in four rows and gives 8. The years 1900, 2000 and 2100 check
// the century rule for leap years.
TEST(Calendar, MonthLengthsAndRows) {
  struct {
    int year, month;
    int length;
    int lines;
  } cases[] = {
      {1996, 2, 29, 9}, {2000, 2, 29, 9},  {1900, 2, 28, 9},  {2023, 2, 28, 9},
      {2100, 2, 28, 9}, {1996, 3, 31, 10}, {1996, 6, 30, 10}, {2015, 2, 28, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "/" + std::to_string(c.month));
    EXPECT_EQ(month_length(c.year, c.month), c.length);
    std::string text = calendar(make_day(c.year, c.month, 1), false);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines);
  }
}

// Pins every byte, including where the spaces go: the padding around a cell stays outside its
// escapes, so today's reversed block covers just the two places of the number.
TEST(Calendar, WholeMonthsExactly) {
  // February 2015: starts on a Sunday, ends on a Saturday; today the 11th, a holiday.
  EXPECT_EQ(
      calendar(make_day(2015, 2, 11), true),
      "カレンダー  ２月\n\n"
      "\x1b[31mSun\x1b[m Mon Tue Wed Thu Fri \x1b[36mSat\x1b[m\n"
      " \x1b[31m 1\x1b[m  \x1b[m 2\x1b[m  \x1b[m 3\x1b[m  \x1b[m 4\x1b[m  \x1b[m 5\x1b[m "
      " \x1b[m 6\x1b[m  \x1b[36m 7\x1b[m \n"
      " \x1b[31m 8\x1b[m  \x1b[m 9\x1b[m  \x1b[m10\x1b[m  \x1b[;31;7m11\x1b[m  \x1b[m12\x1b[m "
      " \x1b[m13\x1b[m  \x1b[36m14\x1b[m \n"
      " \x1b[31m15\x1b[m  \x1b[m16\x1b[m  \x1b[m17\x1b[m  \x1b[m18\x1b[m  \x1b[m19\x1b[m "
      " \x1b[m20\x1b[m  \x1b[36m21\x1b[m \n"
      " \x1b[31m22\x1b[m  \x1b[m23\x1b[m  \x1b[m24\x1b[m  \x1b[m25\x1b[m  \x1b[m26\x1b[m "
      " \x1b[m27\x1b[m  \x1b[36m28\x1b[m \n\n");
  // December 2026 without colour: leading blanks, today still reversed, and
  // no escape around a cell that has no attribute.
  EXPECT_EQ(calendar(make_day(2026, 12, 20), false),
            "カレンダー  １２月\n\nSun Mon Tue Wed Thu Fri Sat\n"
            "          1   2   3   4   5 \n"
            "  6   7   8   9  10  11  12 \n"
            " 13  14  15  16  17  18  19 \n"
            " \x1b[;7m20\x1b[m  21  22  23  24  25  26 \n"
            " 27  28  29  30  31 \n\n");
}

// An attribute is put together in a fixed order: the column's colour (31 for Sunday, 36 for
// Saturday, nothing otherwise), then ;31 for a holiday, then ;7 for today. A holiday on a Monday
// that is also today thus becomes ;31;7 with nothing before the first semicolon. Without colour
// only today's ;7 is left, and a cell that is not today gets an empty string instead of an escape.
TEST(Calendar, CellAttributes) {
  struct {
    int year, month, day, today;
    bool color;
    const char* expected;
  } cases[] = {
      {2026, 12, 21, 1, true, "\x1b[m"},     // Monday
      {2026, 12, 20, 1, true, "\x1b[31m"},   // Sunday
      {2026, 12, 19, 1, true, "\x1b[36m"},   // Saturday
      {2025, 11, 3, 1, true, "\x1b[;31m"},   // holiday on a Monday
      {2023, 1, 1, 2, true, "\x1b[31;31m"},  // holiday on a Sunday
      {2026, 5, 23, 1, true, "\x1b[36m"},
      {2027, 11, 23, 1, true, "\x1b[;31m"},
      {2024, 11, 23, 1, true, "\x1b[36;31m"},  // holiday on a Saturday
      {2026, 12, 21, 21, true, "\x1b[;7m"},
      {2026, 12, 20, 20, true, "\x1b[31;7m"},
      {2026, 12, 19, 19, true, "\x1b[36;7m"},
      {2026, 12, 23, 23, true, "\x1b[;31;7m"},  // today and a holiday
      {2023, 1, 1, 1, false, "\x1b[;7m"},
      {2024, 11, 23, 1, false, ""},  // a holiday on a Saturday, drawn plain
  };
  for (const auto& c : cases) {
    // The weekday serves as the column, so the date alone decides whether a case falls on a
    // Saturday or Sunday.
    int column = make_day(c.year, c.month, c.day).weekday;
    EXPECT_EQ(cell_attribute(c.day, column, c.year, c.month, c.today, style(c.color)), c.expected)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

}  // namespace
}  // namespace mekuri
