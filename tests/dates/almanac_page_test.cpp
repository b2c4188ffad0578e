#include "dates/almanac_page.h"

#include <gtest/gtest.h>

#include <functional>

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
       "令和８年（丙午）　旧暦11月12日　仏滅　戊辰　月齢11.1　日の出 6:46　日の入16:31\n"},
      {"an era's first year", [](AlmanacDay& a) { a.era.year = 1; },
       "令和元年（丙午）　旧暦11月12日　仏滅　戊辰　月齢11.1　日の出 6:46　日の入16:31\n"},
      {"before the eras are counted", [](AlmanacDay& a) { a.era = {}; },
       "（丙午）　旧暦11月12日　仏滅　戊辰　月齢11.1　日の出 6:46　日の入16:31\n"},
      {"no sunrise or sunset, a new moon at midnight",
       [](AlmanacDay& a) {
         a.sunrise_minutes.reset();
         a.sunset_minutes = 0;
         a.moon_age = 0;
       },
       "令和８年（丙午）　旧暦11月12日　仏滅　戊辰　月齢0.0　日の出--:--　日の入 0:00\n"},
      {"a leap month at 79 columns",
       [](AlmanacDay& a) {
         a.era.year = 15;
         a.lunar = {2033, 9, true, 1};
         a.moon_age = 0.3;
       },
       "令和１５年（丙午）　旧暦閏9月1日　仏滅　戊辰　月齢0.3　日の出 6:46　日の入16:31\n"},
      {"one column more: plain spaces",
       [](AlmanacDay& a) {
         a.era.year = 15;
         a.lunar = {2033, 11, true, 1};
         a.moon_age = 0.3;
       },
       "令和１５年（丙午） 旧暦閏11月1日 仏滅 戊辰 月齢0.3 日の出 6:46 日の入16:31\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AlmanacDay a = example_day();
    c.change(a);
    EXPECT_EQ(lines_of(a), std::vector<std::string>{c.line});
  }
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
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.line);
  }
}

}  // namespace
}  // namespace mekuri
