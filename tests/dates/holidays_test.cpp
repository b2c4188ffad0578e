#include "dates/holidays.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>

#include "almanac/almanac.h"
#include "almanac/sky.h"

namespace mekuri {
namespace {

using namespace std::chrono;

// The published list, 1970 to 2050, with its names turned into the ones the
// program shows.
std::map<sys_days, std::string> published_holidays() {
  std::ifstream in(std::string(MEKURI_FIXTURES) + "/jp-holidays.txt");
  std::map<sys_days, std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    int y = std::stoi(line.substr(0, 4)), m = std::stoi(line.substr(5, 2)),
        d = std::stoi(line.substr(8, 2));
    std::string name = line.substr(12);
    const std::string substitute = " 振替休日";
    if (name.size() > substitute.size() &&
        name.compare(name.size() - substitute.size(), substitute.size(), substitute) == 0) {
      name = "振替休日";
    } else if (name == "休日") {
      name = "国民の休日";
    } else if (name == "休日（祝日扱い）") {
      name = m == 5 ? "即位の日" : "即位礼正殿の儀";
    } else if (name == "体育の日（スポーツの日）") {
      name = "体育の日";  // renamed only from 2020
    }
    out[sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}}] = name;
  }
  return out;
}

TEST(StatutoryHolidays, EveryDayFrom1970To2050MatchesThePublishedList) {
  const auto published = published_holidays();
  ASSERT_GT(published.size(), 1300u);
  int mismatches = 0;
  for (sys_days s = sys_days{year{1970} / 1 / 1}; s <= sys_days{year{2050} / 12 / 31};
       s += days{1}) {
    year_month_day t{s};
    auto it = published.find(s);
    std::string expected = it == published.end() ? "" : it->second;
    std::string got(find_holiday(static_cast<int>(t.year()), static_cast<int>(unsigned(t.month())),
                                 static_cast<int>(unsigned(t.day())), HolidaySource::current));
    if (got != expected && ++mismatches <= 20) {
      ADD_FAILURE() << static_cast<int>(t.year()) << "-" << unsigned(t.month()) << "-"
                    << unsigned(t.day()) << ": expected '" << expected << "', got '" << got << "'";
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(StatutoryHolidays, EdgeRules) {
  struct {
    int y, m, d;
    const char* name;
  } cases[] = {
      {1948, 7, 19, ""},  // before the law
      {1948, 9, 23, "秋分の日"},
      {1973, 4, 30, "振替休日"},    // the first substitute, after a
                                    // Sunday 29 April
      {2006, 5, 4, "国民の休日"},   // between two holidays
      {2008, 5, 6, "振替休日"},     // the 2007 rule: 4 May a Sunday, 5 and 6 May
      {2015, 9, 22, "国民の休日"},  // between 敬老の日 and 秋分の日
      {2019, 4, 30, "国民の休日"},
      {2019, 5, 1, "即位の日"},
      {2020, 7, 24, "スポーツの日"},
      {2026, 1, 12, "成人の日"},
      {2026, 2, 23, "天皇誕生日"},
      {2026, 12, 23, ""},
      {2026, 9, 22, "国民の休日"},
      {1960, 3, 20, "春分の日"},
      {2099, 9, 23, "秋分の日"},
      {2099, 3, 20, "春分の日"},
      {2088, 3, 20, "春分の日"},  // the one year where the formula's two bases differ
      {2026, 2, 30, ""},          // no such day
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_holiday(c.y, c.m, c.d, HolidaySource::current), c.name)
        << c.y << "-" << c.m << "-" << c.d;
  }
  // The fixed table ignores the year.
  EXPECT_EQ(find_holiday(2026, 12, 23), "天皇誕生日");
  EXPECT_EQ(find_holiday(1900, 1, 15, HolidaySource::fixed), "成人の日");
}

// The equinox days are those of the computed equinox: from 1900 to 2150 the
// lookup takes them from the published approximations, which this holds to
// the computation year by year; past 2150 it computes them with the sky it
// is given, and without one there are none (the run says so).
TEST(StatutoryHolidays, EquinoxDaysFromTheComputedEquinox) {
  auto approximation = [](int y, double before_1980, double from_1980, double from_2100) {
    const double base = y < 1980 ? before_1980 : y < 2100 ? from_1980 : from_2100;
    const double leap = std::trunc((y - (y < 1980 ? 1983 : 1980)) / 4.0);
    return static_cast<int>(std::trunc(base + 0.242194 * (y - 1980) - leap));
  };
  EXPECT_EQ(solar_term_day(linked_sky(), 1900, 0),
            std::chrono::sys_days{std::chrono::year{1900} / 3 / 21});
  const auto day = [](std::chrono::sys_days d) {
    return static_cast<int>(static_cast<unsigned>(std::chrono::year_month_day{d}.day()));
  };
  for (int y = 1900; y <= 2150; ++y) {
    SCOPED_TRACE(y);
    const int spring = approximation(y, 20.8357, 20.8431, 21.8510);
    // The formula's one miss: the equinox of 2107 is 22 minutes before midnight.
    const int autumn = y == 2107 ? 23 : approximation(y, 23.2588, 23.2488, 24.2488);
    EXPECT_EQ(day(solar_term_day(linked_sky(), y, 0)), spring);
    EXPECT_EQ(day(solar_term_day(linked_sky(), y, 180)), autumn);
    if (y >= 1949) {
      // The same with and without a sky: no module is needed up to 2150.
      EXPECT_EQ(find_holiday(y, 3, spring, HolidaySource::current), "春分の日");
      EXPECT_EQ(find_holiday(y, 9, autumn, HolidaySource::current, &linked_sky()), "秋分の日");
    }
  }
  const struct {
    int y, m, d;
    const Sky* sky;
    std::string_view name;
  } past_2150[] = {
      {2151, 3, day(solar_term_day(linked_sky(), 2151, 0)), &linked_sky(), "春分の日"},
      {2151, 9, day(solar_term_day(linked_sky(), 2151, 180)), &linked_sky(), "秋分の日"},
      {2151, 3, day(solar_term_day(linked_sky(), 2151, 0)), nullptr, ""},
      {2151, 9, day(solar_term_day(linked_sky(), 2151, 180)), nullptr, ""},
  };
  for (const auto& c : past_2150) {
    EXPECT_EQ(find_holiday(c.y, c.m, c.d, HolidaySource::current, c.sky), c.name) << c.m;
  }
  EXPECT_FALSE(equinoxes_need_sky(2150));
  EXPECT_TRUE(equinoxes_need_sky(2151));
}

TEST(FixedHolidays, TheFifteenDatesAndNoOther) {
  const std::map<std::pair<int, int>, std::string> table = {
      {{1, 1}, "元旦"},       {{1, 15}, "成人の日"},      {{2, 11}, "建国記念日"},
      {{3, 20}, "春分の日"},  {{4, 29}, "みどりの日"},    {{5, 3}, "憲法記念日"},
      {{5, 4}, "国民の休日"}, {{5, 5}, "こどもの日"},     {{7, 20}, "海の日"},
      {{9, 15}, "敬老の日"},  {{9, 23}, "秋分の日"},      {{10, 10}, "体育の日"},
      {{11, 3}, "文化の日"},  {{11, 23}, "勤労感謝の日"}, {{12, 23}, "天皇誕生日"},
  };
  for (int m = 1; m <= 12; ++m) {
    for (int d = 1; d <= 31; ++d) {
      auto it = table.find({m, d});
      EXPECT_EQ(find_holiday(2026, m, d, HolidaySource::fixed), it == table.end() ? "" : it->second)
          << m << "/" << d;
    }
  }
}

}  // namespace
}  // namespace mekuri
