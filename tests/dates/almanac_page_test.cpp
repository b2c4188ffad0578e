/*
 * Builds almanac pages from hand-set days and compares the text of their lines. The cases start
 * from one fixed day and change only the fields they are about, so the rest of each expected line
 * stays constant. The width test instead walks through two centuries, taking eras and lunar dates
 * from the real calendar code and measuring every first line.
 */
#include "dates/almanac_page.h"

#include <gtest/gtest.h>

#include <functional>

#include "almanac/sky.h"
#include "support.h"

namespace mekuri {
namespace {

// The page of 2026-12-20 in Tokyo, as the almanac computes it.
AlmanacDay example_day() {
  AlmanacDay a;
  a.era = {"令和", 8};
  a.year_eto = "丙午";
  a.day_eto = "戊辰";
  a.lunar = {2026, 11, false, 12};
  a.rokuyo = "仏滅";
  a.moon_age = 11.1;
  // Times are minutes since midnight: 6 * 60 + 46 is 406, shown as 6:46.
  a.sunrise_minutes = 6 * 60 + 46;
  a.sunset_minutes = 16 * 60 + 31;
  return a;
}

std::vector<std::string> lines_of(const AlmanacDay& a) {
  testing::FakeScreen screen;
  return almanac_lines(a, screen.console);
}

TEST(AlmanacPage, TheFirstLine) {
  struct {
    const char* what;
    std::function<void(AlmanacDay&)> change;
    const char* line;
  } cases[] = {
      {"the example", [](AlmanacDay&) {},
       "令和８年（丙午） 旧暦11月12日 仏滅 戊辰 月齢11.1 日の出 6:46 日の入16:31\n"},
      {"an era's first year", [](AlmanacDay& a) { a.era.year = 1; },
       "令和元年（丙午） 旧暦11月12日 仏滅 戊辰 月齢11.1 日の出 6:46 日の入16:31\n"},
      {"before the eras are counted", [](AlmanacDay& a) { a.era = {}; },
       "（丙午） 旧暦11月12日 仏滅 戊辰 月齢11.1 日の出 6:46 日の入16:31\n"},
      {"no sunrise or sunset, a new moon at midnight",
       [](AlmanacDay& a) {
         // An absent time and midnight must stay apart: the reset sunrise shows --:--, while a
         // sunset of 0 is a real time and shows 0:00.
         a.sunrise_minutes.reset();
         a.sunset_minutes = 0;
         a.moon_age = 0;
       },
       "令和８年（丙午） 旧暦11月12日 仏滅 戊辰 月齢0.0 日の出--:-- 日の入 0:00\n"},
      {"a short day: the same gaps",
       [](AlmanacDay& a) {
         a.era.year = 1;
         a.lunar = {2019, 3, false, 1};
         a.moon_age = 0.3;
       },
       "令和元年（丙午） 旧暦3月1日 仏滅 戊辰 月齢0.3 日の出 6:46 日の入16:31\n"},
      {"the longest: a two-digit era year, a leap 11th month, its 29th day",
       [](AlmanacDay& a) {
         a.era.year = 15;
         a.lunar = {2033, 11, true, 29};
         a.moon_age = 28.3;
       },
       "令和１５年（丙午） 旧暦閏11月29日 仏滅 戊辰 月齢28.3 日の出 6:46 日の入16:31\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AlmanacDay a = example_day();
    c.change(a);
    // Comparing the whole vector also proves that a day without a term, seasonal day or lucky day
    // gets no second line.
    EXPECT_EQ(lines_of(a), std::vector<std::string>{c.line});
  }
}

// The first line of every day from 1900 to 2100 within 79 columns, in the
// one layout: the lunar dates walked day by day from each month's first.
TEST(AlmanacPage, EveryDayOfTwoCenturiesFitsInTheOneLayout) {
  using namespace std::chrono;
  AlmanacDay a = example_day();
  a.moon_age = 29.5;  // the widest age on every day
  a.sunset_minutes = 23 * 60 + 59;
  int widest = 0;
  const sys_days last{year{2100} / December / 31};
  LunarDate lunar = lunar_date(linked_sky(), sys_days{year{1900} / January / 1});
  for (sys_days d{year{1900} / January / 1}; d <= last; d += days{1}) {
    // The first day already has its lunar date from above; counting it again would put the
    // following days one ahead.
    if (d != sys_days{year{1900} / January / 1}) {
      // Days up to the 29th are simply counted, which spares a calendar lookup. After a 30th the
      // count reaches 31, and the lookup turns it into the next month's first.
      ++lunar.day;
      // A 30th may be the next month's first: the calendar says which.
      if (lunar.day >= 30) lunar = lunar_date(linked_sky(), d);
    }
    a.era = era_year(d);
    a.lunar = lunar;
    a.year_eto = "丙午";
    testing::FakeScreen screen;
    const std::string line = almanac_lines(a, screen.console)[0];
    // The closing newline is cut off, so the column measured is where the visible text ends.
    const int columns = screen.console.column_after(line.substr(0, line.size() - 1));
    widest = std::max(widest, columns);
    ASSERT_LE(columns, 79) << line;
    ASSERT_EQ(line.find("　"), std::string::npos) << line;
  }
  // An exact match, so a layout that became narrower fails here too, not only one that grew past
  // the limit.
  EXPECT_EQ(widest, 77);  // 昭和５９年 with 閏10月10日 and up
}

TEST(AlmanacPage, TheSecondLineInTheOrderOfTermSeasonalAndLuckyDays) {
  struct {
    std::string_view sekki;
    std::vector<std::string_view> zassetsu, kichijitsu;
    const char* line;
  } cases[] = {
      {"冬至", {}, {}, "冬至\n"},
      {"", {}, {"巳の日", "己巳の日"}, "巳の日・己巳の日\n"},
      {"立春", {"彼岸入り"}, {"天赦日"}, "立春・彼岸入り・天赦日\n"},
      {"", {"節分"}, {}, "節分\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    AlmanacDay a = example_day();
    a.sekki = c.sekki;
    a.zassetsu = c.zassetsu;
    a.kichijitsu = c.kichijitsu;
    const std::vector<std::string> lines = lines_of(a);
    // Stops the test here if the second line is missing, since lines[1] below would read past the
    // end.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.line);
  }
}

}  // namespace
}  // namespace mekuri
