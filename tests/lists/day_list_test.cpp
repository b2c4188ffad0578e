/*
 * Checks the printed lists of today and tomorrow character for character, for fixed local times,
 * so the results do not depend on when the tests run. Lists reads a schedule from a string,
 * gathers its lines once, and prints today's and then tomorrow's list to one fake screen, so an
 * expected text holds both lists in a row. The last test compares such output with
 * read_line_by_line, which builds the same two lists by trying each line of the file against each
 * day.
 */
#include <gtest/gtest.h>

#include "lists/lists.h"
#include "schedule/reader.h"
#include "support.h"

namespace mekuri {
namespace {

using testing::FakeScreen;

TEST(TimeLeft, Table) {
  struct {
    int hour, minute;  // now
    // An end hour below zero marks a plain start time. Zero cannot be the mark, because the last
    // row has a range that really ends at 0:00.
    int sh, sm, eh, em;
    const char* expected;
  } cases[] = {
      {10, 20, 10, 45, -1, -1, "あと25分\n"},
      {10, 20, 11, 10, -1, -1, "あと50分\n"},  // across one hour boundary
      {10, 20, 11, 20, -1, -1, "あと01:00\n"},
      {10, 20, 13, 10, -1, -1, "あと02:50\n"},  // borrows an hour
      {10, 20, 12, 45, -1, -1, "あと02:25\n"},
      {10, 20, 10, 20, -1, -1, "済\n"},
      {10, 20, 9, 0, -1, -1, "済\n"},
      {10, 20, 10, 20, 11, 0, "実行中\n"},
      {10, 20, 9, 0, 10, 20, "済\n"},
      {10, 20, 10, 50, 11, 0, "あと30分\n"},
      {10, 0, 10, 75, -1, -1, "あと75分\n"},  // bound 100 for a start time
      {10, 0, 10, 75, 11, 0, "あと00:75\n"},  // bound 60 for a range
      // A range past midnight runs from its start to the end of the day.
      {23, 30, 23, 0, 1, 0, "実行中\n"},
      {0, 30, 23, 0, 1, 0, "あと22:30\n"},
      {23, 59, 0, 0, 0, 0, "済\n"},
  };
  for (const auto& c : cases) {
    // The rows have no names, so a failure shows their six numbers instead.
    SCOPED_TRACE(
        ::testing::PrintToString(std::vector<int>{c.hour, c.minute, c.sh, c.sm, c.eh, c.em}));
    const TimeSpan span = c.eh < 0 ? TimeSpan({c.sh, c.sm}) : TimeSpan({c.sh, c.sm}, {c.eh, c.em});
    EXPECT_EQ(time_left_text(make_day(2026, 12, 20, c.hour, c.minute), span), c.expected);
  }
}

// The constructor does all the work, so a test builds one object and then compares its fields. The
// lines are gathered once and serve both days.
struct Lists {
  Lists(const std::string& content, DayRecord today, OutputMode mode = OutputMode::stream)
      : screen(mode) {
    // list_day takes the file beside the gathered lines, so the file has to live until both lists
    // are printed.
    auto file = ScheduleFile::from_bytes(content);
    DigestLines lines(today, false);
    gather_lines(*file, lines);
    today_printed = list_day(DayMode::today, lines, *file, screen.console);
    tomorrow_printed = list_day(DayMode::tomorrow, lines, *file, screen.console);
    text = screen.text();
  }
  FakeScreen screen;
  int today_printed = 0;
  int tomorrow_printed = 0;
  std::string text;
};

const std::string pad = std::string(40, ' ');

// Appends whole strings, because a full-width character takes several bytes in UTF-8 and the
// std::string(count, char) form repeats a single byte.
std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(DayLists, EmptyFileSaysNothingOnBothDays) {
  // 2026-12-20 is a Sunday. In the tests that use this date, "sun" lines belong to today and "mon"
  // lines to tomorrow.
  Lists l("", make_day(2026, 12, 20, 10, 20));
  EXPECT_EQ(l.text, "今日は　なにもないわねぇ〜\n\n明日は　なにもないわねぇ〜\n");
}

TEST(DayLists, TheExampleAtTwentyPastTen) {
  // Padding is counted in screen columns, not bytes. The opener takes 8 columns, 定例会議 another 8
  // and the gap after it 2, so 40 more spaces reach column 58 and the time starts at 59. For
  // 昼の打ち合わせ it is 8 + 14 + 2 + 34, again 58.
  Lists l(
      "sun@10:00-11:30,定例会議\n"
      "2026/12/20@12:45,昼の打ち合わせ\n"
      "mon@09:00,朝礼\n",
      make_day(2026, 12, 20, 10, 20));
  // Text from column 9, the time from column 59, the time left from column 71.
  EXPECT_EQ(l.text, "今日は　定例会議  " + std::string(40, ' ') +
                        "10:00-11:30 実行中\n"
                        "　　　　昼の打ち合わせ  " +
                        std::string(34, ' ') +
                        "12:45       あと02:25\n"
                        "　　　　\n"
                        "明日は　朝礼  " +
                        std::string(44, ' ') +
                        "09:00\n"
                        "　　　　");
  // The counts are of entries, not rows: the blank opener that follows the last entry is not
  // included.
  EXPECT_EQ(l.today_printed, 2);
  EXPECT_EQ(l.tomorrow_printed, 1);
}

TEST(DayLists, EntriesTodayAndNoneTomorrowStillSayNothingTomorrow) {
  // An entry without a time still has the two spaces after its text, and the row opened for a next
  // entry stays blank when there is none.
  Lists l("sun,ゴミ出し\n", make_day(2026, 12, 20, 10, 20));
  EXPECT_EQ(l.text, "今日は　ゴミ出し  \n　　　　\n明日は　なにもないわねぇ〜\n");
  EXPECT_EQ(l.today_printed, 1);
  EXPECT_EQ(l.tomorrow_printed, 0);
}

TEST(DayLists, TomorrowCrossesMonthAndYear) {
  const std::string file =
      "01/01,元日の挨拶\n**/01,月初め\n2027/01/01,年始\nfri,金曜\nthu,木曜\n12/31,大晦日\n";
  // 2026-12-31 is a Thursday and the next day a Friday. Two lines match today and the other four
  // tomorrow, each in the order of the file and not by how exact its date is.
  Lists year_end(file, make_day(2026, 12, 31, 8, 0));
  EXPECT_EQ(year_end.text,
            "今日は　木曜  \n　　　　大晦日  \n　　　　\n"
            "明日は　元日の挨拶  \n　　　　月初め  \n　　　　年始  \n　　　　金曜  \n　　　　");
  // 2026 is not a leap year, so the day after February 28 is March 1 and the every-month entry
  // matches.
  Lists month_end("**/01,月初め\n", make_day(2026, 2, 28, 8, 0));
  EXPECT_NE(month_end.text.find("明日は　月初め"), std::string::npos);
}

TEST(DayLists, NthWeekdaysShowAsWeekdaysDo) {
  // The last Thursday of December, and tomorrow the first Friday of January.
  Lists l("thu#L@10:00-11:00,月末の締め\nfri#1@09:00,新年の初売り\nfri#2,二週目\n",
          make_day(2026, 12, 31, 10, 20));
  EXPECT_EQ(l.text, "今日は　月末の締め  " + std::string(38, ' ') +
                        "10:00-11:00 実行中\n"
                        "　　　　\n"
                        "明日は　新年の初売り  " +
                        std::string(36, ' ') +
                        "09:00\n"
                        "　　　　");
}

TEST(DayLists, ImportantMarkIsDroppedAndLongTextsKeepTheirTime) {
  // With the opener, 60 letters end at column 68, beyond column 59 where the time would start. In
  // stream mode the time then follows on the same row.
  const std::string long_text(60, 'x');
  Lists l("#sun@10:45," + long_text + "\n", make_day(2026, 12, 20, 10, 20));
  EXPECT_EQ(l.text.substr(0, l.text.find('\n') + 1),
            "今日は　" + long_text + "   10:45 あと25分\n");
}

TEST(DayLists, OnATerminalALongTextKeepsEveryCharacterAndItsTimesGoBelow) {
  // After the carriage return, moving right by 58 columns puts the time at column 59, and moving
  // by 70 puts the time left at column 71, the same places as in stream mode.
  const std::string below = "\n\r\x1b[58C10:45\r\x1b[70Cあと25分\n";
  // The limit follows from the 8 columns of the opener: 50 letters end at column 58 and leave the
  // time its place, 51 reach column 59. The 26 full-width characters take 52 columns and end at
  // 60.
  struct {
    const char* what;
    std::string text;
    std::string line;  // of today's list, after its opener
  } cases[] = {
      {"up to column 58 the times stay on the row", std::string(50, 'x'),
       std::string(50, 'x') + "  \r\x1b[58C10:45\r\x1b[70Cあと25分\n"},
      {"reaching column 59", std::string(51, 'x'), std::string(51, 'x') + below},
      {"26 full-width characters", repeated("部", 26), repeated("部", 26) + below},
      {"a text wider than the screen", std::string(100, 'x'), std::string(100, 'x') + below},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lists l("sun@10:45," + c.text + "\n", make_day(2026, 12, 20, 10, 20), OutputMode::terminal);
    // Cuts at the blank opener of the next row. Cutting at the first newline would lose the times,
    // which may stand on a row of their own.
    EXPECT_EQ(l.text.substr(0, l.text.find("　　　　")), "今日は　" + c.line);
  }
  // Tomorrow's list puts its start time below in the same way.
  Lists l("mon@09:00," + std::string(60, 'y') + "\n", make_day(2026, 12, 20, 10, 20),
          OutputMode::terminal);
  // The newline comes right after the start time, so this also checks that tomorrow's entries show
  // no time left.
  EXPECT_NE(l.text.find("明日は　" + std::string(60, 'y') + "\n\r\x1b[58C09:00\n"),
            std::string::npos);
}

}  // namespace
}  // namespace mekuri

namespace mekuri {
namespace {

// The lists as reading the file line by line prints them: the reference for
// what one pass keeps.
std::string read_line_by_line(const std::string& content, const DayRecord& today) {
  testing::FakeScreen screen(OutputMode::terminal);
  std::vector<std::string> file_lines;
  std::string line;
  // The byte 0x1A ends the text, and what follows it is ignored. Without one, find gives npos and
  // substr keeps the whole content.
  std::string body = content.substr(0, content.find('\x1a'));
  for (std::size_t pos = 0; pos < body.size();) {
    std::size_t nl = body.find('\n', pos);
    std::string raw = body.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    // Drops carriage returns anywhere in the line, not just at its end, so "mon\r,b" still counts
    // as a Monday entry.
    std::erase(raw, '\r');
    file_lines.push_back(raw);
    pos = nl == std::string::npos ? body.size() : nl + 1;
  }
  for (DayMode mode : {DayMode::today, DayMode::tomorrow}) {
    const DayRecord day = mode == DayMode::today ? today : next_day(today);
    if (mode == DayMode::today) {
      screen.console.print("今日は　");
    } else {
      screen.console.carriage_return();
      screen.console.print("明日は　");
    }
    int printed = 0;
    for (const std::string& l : file_lines) {
      if (auto e = split_entry_line(l)) {
        // This fills the hours and minutes that the test below compares, so it has to come first.
        parse_date_field(*e);
        // Yesterday's range past midnight is today's while it runs.
        const bool from_yesterday =
            mode == DayMode::today && !falls_on(*e, day) && e->end_hour >= 0 &&
            e->end_hour * 100 + e->end_minute < e->start_hour * 100 + e->start_minute &&
            e->end_hour * 100 + e->end_minute > today.hour * 100 + today.minute &&
            falls_on(*e, previous_day(today));
        // At 10:20 on the 20th, sat@23:00-11:00 is still listed, since 1100 is below 2300 and
        // above 1020. The range ending at 10:00 gives 1000, which is over, and is left out.
        if (falls_on(*e, day) || from_yesterday) {
          print_day_entry(screen.console, e->entry_text, mode, span_of(*e), day,
                          from_yesterday ? 1 : 0);
          ++printed;
        }
      }
    }
    if (printed == 0) screen.console.print("なにもないわねぇ〜\n");
    if (mode == DayMode::today) screen.console.print("\n");
  }
  return screen.text();
}

// Printing from what one pass kept must give exactly what reading the file
// line by line gives.
TEST(DayLists, OnePassMatchesReadingLineByLine) {
  std::string many;  // thousands of entries on each day
  // Every third line is for Monday, which makes 1000 entries for tomorrow and 2000 for today.
  for (int i = 0; i < 3000; ++i) {
    many += i % 3 == 0 ? "mon@09:00,明日の予定\n"
                       : "sun,この行は四十バイトを少し超える長さの予定です\n";
  }
  // The 20th is the third Sunday of the month, so sun#3 is listed and sun#4 is not. The last
  // Monday is the 28th, so mon#L does not match tomorrow, the 21st.
  const std::string files[] = {
      "",
      "sun,a\nmon,b\nsun,c\n",
      "mon,x\nsun,a\nsat,y\nsun,b\n\nmon,c\n",
      "no comma\nsun,a\n",
      "sun@10:00,a\nsun@xx:00,bad\n2026/12/21@09:00-10:00,b\n",
      "sun,a\r\nmon\r,b\r\n\x1asun,never\n",
      "sun#3,a\nmon#L@09:00,b\nsun#4,c\n",
      "sat@23:00-11:00,night\nsun,a\nsat@23:00-10:00,over\n12/19@22:00-10:30,b\n",
      many,
  };
  const DayRecord today = make_day(2026, 12, 20, 10, 20);
  for (const std::string& content : files) {
    // One of the files has thousands of lines, so the trace shows just its beginning.
    SCOPED_TRACE(content.substr(0, 40));
    auto file = ScheduleFile::from_bytes(content);
    testing::FakeScreen screen(OutputMode::terminal);
    DigestLines lines(today, true);
    gather_lines(*file, lines);
    list_day(DayMode::today, lines, *file, screen.console);
    list_day(DayMode::tomorrow, lines, *file, screen.console);
    EXPECT_EQ(screen.text(), read_line_by_line(content, today));
  }
}

}  // namespace
}  // namespace mekuri
