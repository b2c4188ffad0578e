#include "schedule/check.h"

#include <gtest/gtest.h>

#include <fstream>

#include "schedule/reader.h"
#include "support.h"

namespace mekuri {
namespace {

// One line of every kind in a fixture, each with the messages it must get.
TEST(CheckMode, EveryKindOfProblem) {
  using Messages = std::vector<std::string>;
  const Messages expected[] = {
      {},
      {},  // a line that begins as no date field does is a note
      {"日付欄「sun@9:00」は8バイトで、どの書き方にも合わないわ（3, 5, 9, 10, 11, 15, 16, 17, "
       "22バイトのどれかよ）。「sun@09:00」と書くつもりだった？"},
      {"日付欄「12/25 」は6バイトで、どの書き方にも合わないわ（3, 5, 9, 10, 11, 15, 16, 17, "
       "22バイトのどれかよ）。"},
      {"日付欄「12-25」は5バイトだから MM/DD の書き方のはずだけど、そう読めないわ。"},
      {"日付欄「sun 10:30」は9バイトだから www@hh:mm の書き方のはずだけど、そう読めないわ。"},
      {"日付欄「12/ab」は5バイトだから MM/DD の書き方のはずだけど、そう読めないわ。"},
      {"曜日「Mon」は小文字で「mon」と書いてね。"},
      {"日付欄「monday」は6バイトで、どの書き方にも合わないわ（3, 5, 9, 10, 11, 15, 16, 17, "
       "22バイトのどれかよ）。"},
      {"曜日「xyz」は sun mon tue wed thu fri sat のどれかにしてね。"},
      {"月「13」は01〜12か**にしてね。"},
      {"月「ab」は01〜12か**にしてね（このままだと毎月の扱いよ）。"},
      {"日「32」はどの月にもないわ。"},
      {"2月30日はないわ。"},
      {"2026年2月29日はないわ。"},
      {"時刻の時「24」は00〜23にしてね。"},
      {"時刻の分「60」は00〜59にしてね。"},
      {},  // past midnight is no fault
      {"始まりの時「25」は00〜23にしてね。", "終わりの時「26」は00〜23にしてね。",
       "終わりの分「70」は00〜59にしてね。"},
      {"この重要な予定の日付はもう過ぎたから、もう表示されないわ。"},
      {},
      {},  // not important: a past day is simply over
      {},  // a blank line
      {},
      // The hint pads the lone digit, not the two-digit month.
      {"日付欄「12/5」は4バイトで、どの書き方にも合わないわ（3, 5, 9, 10, 11, 15, 16, 17, "
       "22バイトのどれかよ）。「12/05」と書くつもりだった？"},
      // The n-th weekday forms.
      {"第何週かの「6」は1〜5か、月の最後の週なら L にしてね（「wed#2」のように）。"},
      {"曜日「Wed」は小文字で「wed」と書いてね。"},
      {"第何週かの「0」は1〜5か、月の最後の週なら L にしてね（「wed#2」のように）。"},
      {"第何週かの「x」は1〜5か、月の最後の週なら L にしてね（「wed#2」のように）。"},
      {"曜日「xyz」は sun mon tue wed thu fri sat のどれかにしてね。"},
      // The hint pads lone digits for every form, also where the length is
      // another form's.
      {"日付欄「wed#2@9:00」は10バイトだから YYYY/MM/DD "
       "の書き方のはずだけど、そう読めないわ。「wed#2@09:00」と書くつもりだった？"},
      {"日付欄「2026/12/20@9:00」は15バイトだから www@hh:mm-hh:mm "
       "の書き方のはずだけど、そう読めないわ。「2026/12/20@09:00」と書くつもりだった？"},
      // Without a comma: reported only when it begins as a date field does.
      {"カンマがないから予定にならないわ（メモのつもりならこのままでいいわよ）。"},
      {"カンマがないから予定にならないわ（メモのつもりならこのままでいいわよ）。"},
      {},
      {},
      {},  // an important n-th weekday with a range is fine
      // An important entry that lost its comma, and a note that begins
      // with a weekday's name in capitals.
      {"カンマがないから予定にならないわ（メモのつもりならこのままでいいわよ）。"},
      {},
  };
  std::ifstream in(std::string(MEKURI_FIXTURES) + "/check.dat");
  std::string line;
  std::size_t n = 0;
  const DayRecord today = make_day(2026, 12, 20, 10, 20);
  while (std::getline(in, line)) {
    ASSERT_LT(n, std::size(expected));
    EXPECT_EQ(check_line(line, today), expected[n]) << "line " << n + 1 << ": " << line;
    ++n;
  }
  EXPECT_EQ(n, std::size(expected));
}

// What the check says of the file as a whole, at the line where it shows.
TEST(CheckMode, TheFileItself) {
  const std::string encoding =
      "5バイト目から UTF-8 として読めないから、ファイル全体を Shift-JIS として読んでいるわ"
      "（この行を直せば UTF-8 で読めるわよ）。";
  const std::string joined =
      "行の途中に "
      "CR（行末ではない改行文字）があって、その前と後ろが一行につながって読まれているわ。";
  auto ctrl_z = [](int unread) {
    return "ここに Ctrl-Z があるから、ファイルはここで終わりになるわ（後ろの" +
           std::to_string(unread) + "行は読まれないわよ）。";
  };
  struct Report {
    std::size_t number;
    std::string line;
    std::vector<std::string> messages;
    bool operator==(const Report&) const = default;
  };
  struct {
    const char* what;
    std::string content;
    std::vector<Report> expected;
  } cases[] = {
      {"one stray byte turns a UTF-8 file into Shift-JIS",
       "sun,会議\nmon,\x82\xA0x\nsun,ok\n",
       {{2, "mon,あx", {encoding}}}},
      {"a Shift-JIS file throughout is no problem", "sun,\x89\xEF\x8B\x63\nmon,\x82\xA0\n", {}},
      {"ctrl-z before the end", "sun,a\n\x1asun,x\n\nmon,y\n", {{2, "", {ctrl_z(2)}}}},
      {"ctrl-z inside a line", "sun,a\nmon,b\x1a tail\nmon,y", {{2, "mon,b", {ctrl_z(2)}}}},
      {"a ctrl-z at the very end is fine", "sun,a\r\n\x1a\r\n", {}},
      {"a carriage return inside a line", "sun,a\rb\nsun,c\r\r\n", {{1, "sun,ab", {joined}}}},
      {"carriage returns alone end no line", "sun,a\rmon,b\r", {{1, "sun,amon,b", {joined}}}},
      {"a line over the limit is told and skipped, the next read as ever",
       "sun," + std::string(2 * longest_checked_line, 'x') + "\nMon,x\n",
       {{1,
         "sun," + std::string(shown_of_long_line - 4, 'x') + "…",
         {"この行は 1048576 バイトより長いから、読み飛ばしたわ。"}},
        {2, "Mon,x", {"曜日「Mon」は小文字で「mon」と書いてね。"}}}},
      {"a line of the limit is read",
       "sun," + std::string(longest_checked_line - 4, 'x') + "\n",
       {}},
      {"the line's own problems come first",
       "Sun,a\rb\n",
       {{1, "Sun,ab", {"曜日「Sun」は小文字で「sun」と書いてね。", joined}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = ScheduleFile::from_bytes(c.content);
    std::vector<Report> got;
    for (const LineReport& r : check_file(*file, make_day(2026, 12, 20))) {
      got.push_back({r.number, r.line, r.messages});
    }
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace mekuri
