/*
 * Checks the list of important entries in two stages: how a single entry's date, time and text are
 * laid out, and then which lines of a whole file are listed and what status is returned. Important
 * reads, gathers and prints in its constructor, and leaves the screen text and the status for the
 * second table to compare.
 */
#include <gtest/gtest.h>

#include "lists/lists.h"
#include "schedule/reader.h"
#include "support.h"

namespace mekuri {
namespace {

TEST(ImportantList, EntryLinesOfEveryShape) {
  // Hours below ten are padded with a space while minutes keep their zero. The month is padded
  // with a space too, except where a year and a time are both present: 2027/01/05 gives "2027/
  // 1/05", but with @09:05 it stays "2027/01/05".
  const std::pair<const char*, const char*> cases[] = {
      {"sun", "  (sun)\n"},
      {"Sun", "  (Sun)\n"},  // a misspelt word is shown as written
      {"sun@09:05", "  (sun)   9:05〜\n"},
      {"sun@09:05-10:30", "  (sun)   9:05〜10:30\n"},
      {"01/05", "   1/05\n"},
      {"**/05", "  **/05\n"},
      {"01/05@09:05", "   1/05   9:05〜\n"},
      {"**/05@09:05", "  **/05   9:05〜\n"},
      {"01/05@09:05-10:30", "   1/05   9:05〜10:30\n"},
      {"**/05@09:05-10:30", "  **/05   9:05〜10:30\n"},
      {"2027/01/05", "  2027/ 1/05\n"},
      {"2027/**/05", "  2027/**/05\n"},
      {"2027/01/05@09:05", "  2027/01/05   9:05〜\n"},
      {"2027/**/05@09:05", "  2027/**/05   9:05〜\n"},
      {"2027/01/05@09:05-10:30", "  2027/01/05   9:05〜\n"},  // start only
      {"2027/**/05@09:05-10:30", "  2027/**/05   9:05〜\n"},
      // The n-th weekday where a weekday stands, written as in the file.
      {"wed#2", "  (wed#2)\n"},
      {"fri#L@17:30", "  (fri#L)  17:30〜\n"},
      {"sat#3@10:00-12:00", "  (sat#3)  10:00〜12:00\n"},
  };
  for (auto [field, first] : cases) {
    ScheduleEntry e;
    e.date_field = field;
    parse_date_field(e);
    // For an n-th weekday the word is cut from the date field itself: three letters, the # and one
    // more character, so "fri#L@17:30" gives "fri#L". Other entries use the word found by
    // parse_date_field.
    const std::string_view word =
        group_of(e.shape) == ShapeGroup::nth_weekday ? e.date_field.substr(0, 5) : e.weekday_word;
    // The text contains %s, so the comparison would fail if it were ever used as a format string
    // instead of being copied.
    EXPECT_EQ(important_entry_lines(e, word, "100%s 確認"), std::string(first) + "    100%s 確認\n")
        << field;
  }
}

struct Important {
  Important(const std::string& content, DayRecord today, bool quiet) {
    auto file = ScheduleFile::from_bytes(content);
    DigestLines lines(today, true);
    gather_lines(*file, lines);
    status = list_important(lines, *file, screen.console, quiet);
    text = screen.text();
  }
  testing::FakeScreen screen;
  bool status = false;
  std::string text;
};

// Both texts end with an empty line. The note stands where the entries would be.
const std::string heading = "重要な予定よ。気をつけてね☆\n\n";
const std::string none_note = "  重要な予定はないわよ。\n\n";

TEST(ImportantList, WhatIsListed) {
  const DayRecord today = make_day(2026, 12, 20, 10, 20);
  struct {
    const char* what;
    std::string content;
    // Quiet suppresses the heading and the note when nothing is listed, and then the screen stays
    // empty.
    bool quiet;
    std::string expected;
    // Nonzero when at least one entry is listed. A note on the screen alone leaves it at 0.
    int status;
  } cases[] = {
      {"empty file", "", false, heading + none_note, 0},
      {"empty file, quiet", "", true, "", 0},
      {"no important line", "sun,a\n12/20,b\n", false, heading + none_note, 0},
      {"only past dated entries", "#2026/12/19,a\n#2025/**/31,b\n", false, heading + none_note, 0},
      {"dated today is listed all day", "#2026/12/20@09:00,a\n", false,
       heading + "  2026/12/20   9:00〜\n    a\n\n", 1},
      {"quiet changes nothing when something is listed", "#12/31,a\nsun,b\n#mon,c\n", true,
       heading + "  12/31\n    a\n  (mon)\n    c\n\n", 1},
      {"every-month entry of this year, later day", "#2026/**/25,a\n", false,
       heading + "  2026/**/25\n    a\n\n", 1},
      {"shape none is never listed", "#sun@9:00,a\n#,b\n", false, heading + none_note, 0},
      {"a shift-jis weekday word is shown decoded", "#\x8C\x8Ex@09:00,\x89\xEF\x8B\x63\n", false,
       heading + "  (月x)   9:00〜\n    会議\n\n", 1},
      {"an n-th weekday is always ahead", "#wed#2@10:00,燃えないゴミ\n", false,
       heading + "  (wed#2)  10:00〜\n    燃えないゴミ\n\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Important l(c.content, today, c.quiet);
    EXPECT_EQ(l.text, c.expected);
    EXPECT_EQ(l.status, c.status != 0);
  }
}

}  // namespace
}  // namespace mekuri
