#include "schedule/check.h"

#include <gtest/gtest.h>

#include <fstream>

namespace mekuri {
namespace {

// One line of every kind in a fixture, each with the messages it must get.
TEST(CheckMode, EveryKindOfProblem) {
  using messages = std::vector<std::string>;
  const messages expected[] = {
      {},
      {"カンマがないから予定にならないわ（メモのつもりならこのままでいいわよ）。"},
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
      // The hint pads the lone digit; it once read 「012/5」.
      {"日付欄「12/5」は4バイトで、どの書き方にも合わないわ（3, 5, 9, 10, 11, 15, 16, 17, "
       "22バイトのどれかよ）。「12/05」と書くつもりだった？"},
  };
  std::ifstream in(std::string(MEKURI_FIXTURES) + "/check.dat");
  std::string line;
  std::size_t n = 0;
  const day_record today = make_day(2026, 12, 20, 10, 20);
  while (std::getline(in, line)) {
    ASSERT_LT(n, std::size(expected));
    EXPECT_EQ(check_line(line, today), expected[n]) << "line " << n + 1 << ": " << line;
    ++n;
  }
  EXPECT_EQ(n, std::size(expected));
}

}  // namespace
}  // namespace mekuri
