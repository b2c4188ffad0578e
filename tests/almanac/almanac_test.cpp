#include "almanac/almanac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "almanac/sky.h"

namespace mekuri {
namespace {

using namespace std::chrono;

sys_days on(int y, int m, int d) {
  return sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
}

// Seconds since 1970 of a JST time.
double jst(int y, int m, int d, int hour, int minute, int second) {
  // JST runs nine hours ahead of UTC, hence hour - 9; it may go negative and reach back into the
  // day before. Midnight on 24 September gives 15:00 UTC on the 23rd.
  return static_cast<double>(on(y, m, d).time_since_epoch().count()) * 86400 + (hour - 9) * 3600 +
         minute * 60 + second;
}

AlmanacDay page(int y, int m, int d, const GeoPlace& place = tokyo, int hour = 12) {
  return almanac_for(linked_sky(), make_day(y, m, d, hour, 0), place);
}

AlmanacDay page_of(sys_days day, const GeoPlace& place = tokyo,
                   const LocalTime& local = japan_time()) {
  const year_month_day t{day};
  return almanac_for(linked_sky(),
                     make_day(static_cast<int>(t.year()), static_cast<int>(unsigned(t.month())),
                              static_cast<int>(unsigned(t.day())), 12, 0),
                     place, local);
}

// A zone of 2026 by its standard offset and the two instants of its summer
// time (none: no summer time).
class Zone2026 final : public LocalTime {
 public:
  Zone2026(const char* name, long standard, long long summer_from, long long summer_to)
      : name_(name), standard_(standard), from_(summer_from), to_(summer_to) {}
  long utc_offset_of(long long seconds) const override {
    return seconds >= from_ && seconds < to_ ? standard_ + 3600 : standard_;
  }
  long long instant_of(const DayRecord& local) const override {
    // Midnight is never in a gap or a repeat in these zones.
    const long long wall = wall_seconds(local);
    return wall - utc_offset_of(wall - standard_);
  }
  std::string name() const override { return name_; }

 private:
  const char* name_;
  long standard_;
  long long from_, to_;
};

// The Sun's declination and the equation of time (degrees, minutes) by the
// low-precision equations the NOAA solar calculator publishes.
std::pair<double, double> noaa_sun(double jd) {
  constexpr double r = 3.14159265358979323846 / 180;
  const double t = (jd - 2451545) / 36525;
  const double l0 = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360);
  const double m = 357.52911 + t * (35999.05029 - 0.0001537 * t);
  const double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
  const double c = std::sin(m * r) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                   std::sin(2 * m * r) * (0.019993 - 0.000101 * t) + std::sin(3 * m * r) * 0.000289;
  const double omega = 125.04 - 1934.136 * t;
  const double lambda = l0 + c - 0.00569 - 0.00478 * std::sin(omega * r);
  const double eps0 = 23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60) / 60;
  const double eps = eps0 + 0.00256 * std::cos(omega * r);
  const double decl = std::asin(std::sin(eps * r) * std::sin(lambda * r)) / r;
  const double y = std::pow(std::tan(eps * r / 2), 2);
  const double eq = 4 / r *
                    (y * std::sin(2 * l0 * r) - 2 * e * std::sin(m * r) +
                     4 * e * y * std::sin(m * r) * std::cos(2 * l0 * r) -
                     0.5 * y * y * std::sin(4 * l0 * r) - 1.25 * e * e * std::sin(2 * m * r));
  return {decl, eq};
}

// Minutes after UTC midnight of `day` of its rising (sign −1) or setting
// (+1), by those equations, each solved twice at the instant it found.
double noaa_event(sys_days day, const GeoPlace& place, int sign) {
  constexpr double r = 3.14159265358979323846 / 180;
  const double midnight = static_cast<double>(day.time_since_epoch().count()) + 2440587.5;
  double minutes = 720 - 4 * place.longitude;
  for (int i = 0; i < 3; ++i) {
    const auto [decl, eq] = noaa_sun(midnight + minutes / 1440);
    const double ha =
        std::acos(std::cos(90.833 * r) / (std::cos(place.latitude * r) * std::cos(decl * r)) -
                  std::tan(place.latitude * r) * std::tan(decl * r)) /
        r;
    minutes = 720 - 4 * (place.longitude - sign * ha) - eq;
  }
  return minutes;
}

// The instants closest to a midnight from 1900 to 2100, as published.
TEST(Sky, TheClosestInstantsFallOnTheirDays) {
  EXPECT_NEAR(solar_term_instant(linked_sky(), 1917, 180), jst(1917, 9, 24, 0, 0, 6), 6);
  EXPECT_EQ(solar_term_day(linked_sky(), 1917, 180), on(1917, 9, 24));
  const double guess = 2440587.5 + static_cast<double>(on(2051, 11, 3).time_since_epoch().count());
  EXPECT_NEAR((new_moon_near(guess) - 2440587.5) * 86400, jst(2051, 11, 3, 23, 59, 22), 37);
  EXPECT_EQ(lunar_date(linked_sky(), on(2051, 11, 3)).day, 1);
  EXPECT_NE(lunar_date(linked_sky(), on(2051, 11, 2)).day, 1);
}

// Each event comes from the theory asked for it, the fast one within four
// seconds of the full series and within what it says of itself; where the
// Sun grazes the horizon (Longyearbyen
// in the weeks after the polar night) the full series gives both whatever
// is asked.
TEST(Sky, EachEventByTheTheoryAskedForIt) {
  const struct {
    const char* what;
    GeoPlace place;
    int y, m, d;
    double zone_hours;
    bool grazing;
  } cases[] = {
      {"Tokyo, new year", tokyo, 2026, 1, 1, 9, false},
      {"Tokyo, summer solstice", tokyo, 2026, 6, 21, 9, false},
      {"London, midsummer", {51.5074, -0.1278}, 2026, 6, 21, 1, false},
      {"the other side of the world from Japan", {0, 0}, 2026, 6, 21, 9, false},
      {"Longyearbyen, the Sun back from the polar night", {78.22, 15.65}, 2026, 2, 15, 1, true},
  };
  constexpr Precision fast = Precision::fast, full = Precision::full;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double from = static_cast<double>(on(c.y, c.m, c.d).time_since_epoch().count()) +
                        2440587.5 - c.zone_hours / 24;
    const double to = from + 1;
    const SunEvents quick = sun_rise_and_set(from, to, c.place, fast, fast);
    const SunEvents exact = sun_rise_and_set(from, to, c.place, full, full);
    ASSERT_TRUE(exact.rise && exact.set);
    const SunEvents rise_exact = sun_rise_and_set(from, to, c.place, full, fast);
    const SunEvents set_exact = sun_rise_and_set(from, to, c.place, fast, full);
    EXPECT_EQ(rise_exact.rise, exact.rise);
    EXPECT_EQ(rise_exact.set, c.grazing ? exact.set : quick.set);
    EXPECT_EQ(set_exact.rise, c.grazing ? exact.rise : quick.rise);
    EXPECT_EQ(set_exact.set, exact.set);
    EXPECT_EQ(quick.rise == exact.rise && quick.set == exact.set, c.grazing);
    ASSERT_TRUE(quick.rise && quick.set);
    // How far each may be off: nothing for the full series' own, else the
    // fast theory's error at the Sun's rate there, which holds.
    EXPECT_EQ(exact.rise_within, 0);
    EXPECT_EQ(exact.set_within, 0);
    EXPECT_EQ(rise_exact.rise_within, 0);
    EXPECT_EQ(set_exact.set_within, 0);
    if (!c.grazing) {
      EXPECT_EQ(rise_exact.set_within, quick.set_within);
      EXPECT_EQ(set_exact.rise_within, quick.rise_within);
      for (const double within : {quick.rise_within, quick.set_within}) {
        EXPECT_GT(within, 0);
        EXPECT_LE(within, 4);
      }
      EXPECT_LE(std::abs(*quick.rise - *exact.rise) * 86400, quick.rise_within);
      EXPECT_LE(std::abs(*quick.set - *exact.set) * 86400, quick.set_within);
    }
  }
}

// What the fast theory says of its own error holds on every day of a year
// in Tokyo, London and New York; at Longyearbyen the Sun crosses the horizon
// too slowly all year for the fast theory to say it, and the full series
// gives every event.
TEST(Sky, TheFastTheoryKeepsWithinWhatItSaysEveryDay) {
  const struct {
    const char* what;
    GeoPlace place;
    double zone_hours;
    bool always_full;
  } places[] = {
      {"Tokyo", tokyo, 9, false},
      {"London", {51.5074, -0.1278}, 0, false},
      {"New York", {40.7128, -74.006}, -5, false},
      {"Longyearbyen", {78.22, 15.65}, 1, true},
  };
  constexpr Precision fast = Precision::fast, full = Precision::full;
  for (const auto& p : places) {
    SCOPED_TRACE(p.what);
    double worst = 0;
    for (sys_days d = on(2026, 1, 1); d < on(2027, 1, 1); d += days{1}) {
      const double from =
          static_cast<double>(d.time_since_epoch().count()) + 2440587.5 - p.zone_hours / 24;
      const SunEvents quick = sun_rise_and_set(from, from + 1, p.place, fast, fast);
      const SunEvents exact = sun_rise_and_set(from, from + 1, p.place, full, full);
      const std::pair<double, double> pairs[] = {
          {quick.rise && exact.rise ? std::abs(*quick.rise - *exact.rise) * 86400 : 0,
           quick.rise_within},
          {quick.set && exact.set ? std::abs(*quick.set - *exact.set) * 86400 : 0,
           quick.set_within}};
      for (const auto& [off, within] : pairs) {
        if (p.always_full) {
          EXPECT_EQ(within, 0);
        }
        if (within == 0) continue;  // the full series' own, where the Sun grazes
        EXPECT_LE(off, within) << static_cast<int>(d.time_since_epoch().count());
        worst = std::max(worst, off / within);
      }
    }
    RecordProperty(p.what, std::to_string(worst));
  }
}

TEST(Sky, TimeOfTheEarthsTurning) {
  // Measured in 1917 and 2020; about 87 s in 2100 by the current long-term model.
  EXPECT_NEAR(delta_t(1917.5), 19.5, 1);
  EXPECT_NEAR(delta_t(2020), 69.4, 0.5);
  EXPECT_NEAR(delta_t(2100), 87, 1);
}

TEST(LunarDate, TheMonthsOf2033And2034KeepTheWinterSolstice) {
  const struct {
    sys_days start;
    int month;
    bool leap;
  } months[] = {
      {on(2033, 7, 26), 7, false},   {on(2033, 8, 25), 8, false},   {on(2033, 9, 23), 9, false},
      {on(2033, 10, 23), 10, false}, {on(2033, 11, 22), 11, false}, {on(2033, 12, 22), 11, true},
      {on(2034, 1, 20), 12, false},  {on(2034, 2, 19), 1, false},   {on(2034, 3, 20), 2, false},
  };
  for (const auto& m : months) {
    SCOPED_TRACE(static_cast<int>(m.start.time_since_epoch().count()));
    const LunarDate first = lunar_date(linked_sky(), m.start);
    EXPECT_EQ(first.month, m.month);
    EXPECT_EQ(first.leap, m.leap);
    EXPECT_EQ(first.day, 1);
    EXPECT_NE(lunar_date(linked_sky(), m.start - days{1}).day, 1);
  }
  // Leap months of the published calendars, 1984 to 2025.
  const std::pair<sys_days, int> leaps[] = {
      {on(1984, 11, 23), 10}, {on(2012, 4, 21), 3}, {on(2014, 10, 24), 9}, {on(2017, 6, 24), 5},
      {on(2020, 5, 23), 4},   {on(2023, 3, 22), 2}, {on(2025, 7, 25), 6},
  };
  for (const auto& [start, month] : leaps) {
    EXPECT_EQ(lunar_date(linked_sky(), start).month, month);
    EXPECT_TRUE(lunar_date(linked_sky(), start).leap);
    EXPECT_EQ(lunar_date(linked_sky(), start).day, 1);
  }
  // New year: in Japan's time the new moon of 2027 falls after midnight.
  EXPECT_EQ(lunar_date(linked_sky(), on(2027, 2, 7)), (LunarDate{2027, 1, false, 1}));
  EXPECT_EQ(lunar_date(linked_sky(), on(2027, 2, 6)).month, 12);
  EXPECT_EQ(lunar_date(linked_sky(), on(2034, 2, 19)), (LunarDate{2034, 1, false, 1}));
  EXPECT_EQ(lunar_date(linked_sky(), on(2034, 2, 18)).year, 2033);
  // A January day in the 11th or 12th month belongs to the year before.
  EXPECT_EQ(lunar_date(linked_sky(), on(2034, 1, 10)), (LunarDate{2033, 11, true, 20}));
}

// Every year of two centuries with thirteen months between its 11th months,
// walked new moon by new moon: the leap month is the first that holds no
// principal term (a multiple of 30°, on the day solar_term_day gives), and
// no other month of the year is one.
TEST(LunarDate, EveryLeapMonthOfTwoCenturiesIsTheFirstWithoutAPrincipalTerm) {
  const Sky& sky = linked_sky();
  auto jst_day = [](double jd) {
    return sys_days{days{static_cast<int>(std::floor(jd - 2440587.5 + 9.0 / 24))}};
  };
  // A new moon's day, by the full series within half an hour of a midnight.
  auto settled = [&](double t) {
    const double local = t - 2440587.5 + 9.0 / 24;
    return std::abs(local - std::round(local)) < 30.0 / 1440 ? new_moon_near(t) : t;
  };
  // The new moon that starts the month holding `day`.
  auto month_start = [&](sys_days day) {
    const double end =
        static_cast<double>((day + days{1}).time_since_epoch().count()) + 2440587.5 - 9.0 / 24;
    double t = settled(new_moon_before(end, Precision::fast));
    if (t >= end) t = settled(new_moon_near(t - 29.53, Precision::fast));
    return t;
  };
  int leap_years = 0;
  for (int y = 1900; y < 2100; ++y) {
    SCOPED_TRACE(y);
    std::vector<double> moons{month_start(solar_term_day(sky, y, 270))};
    const sys_days next_winter = solar_term_day(sky, y + 1, 270);
    while (jst_day(moons.back()) <= next_winter) {
      moons.push_back(settled(new_moon_near(moons.back() + 29.53, Precision::fast)));
    }
    // moons: the 11th month's start, the starts after it, and the first
    // after the next 11th month's start.
    const int months = static_cast<int>(moons.size()) - 2;
    ASSERT_TRUE(months == 12 || months == 13) << months;
    if (months == 12) continue;
    ++leap_years;
    std::vector<sys_days> terms;
    // From this winter's solstice to the January after the next one.
    for (int k = 0; k <= 13; ++k) {
      terms.push_back(solar_term_day(sky,
                                     k == 0    ? y
                                     : k == 13 ? y + 2
                                               : y + 1,
                                     (270 + 30 * k) % 360));
    }
    int leap = 0;
    for (int i = 1; i < months && leap == 0; ++i) {
      const sys_days from = jst_day(moons[i]), to = jst_day(moons[i + 1]);
      if (std::none_of(terms.begin(), terms.end(),
                       [&](sys_days t) { return from <= t && t < to; })) {
        leap = i;
      }
    }
    ASSERT_NE(leap, 0);
    for (int i = 1; i < months; ++i) {
      const LunarDate first = lunar_date(sky, jst_day(moons[i]));
      EXPECT_EQ(first.day, 1) << i;
      EXPECT_EQ(first.leap, i == leap) << i;
    }
  }
  EXPECT_EQ(leap_years, 73);
}

// Each term's day decided once: the 24 of every year in order, one a day,
// and the solar month of the lucky days starting on the day of its term.
TEST(Almanac, EveryTermOfTwoCenturiesStartsItsDayAndItsMonth) {
  constexpr std::string_view names[24] = {"小寒", "大寒", "立春", "雨水", "啓蟄", "春分",
                                          "清明", "穀雨", "立夏", "小満", "芒種", "夏至",
                                          "小暑", "大暑", "立秋", "処暑", "白露", "秋分",
                                          "寒露", "霜降", "立冬", "小雪", "大雪", "冬至"};
  sys_days previous = on(1899, 12, 31);
  for (int y = 1900; y <= 2100; ++y) {
    for (int i = 0; i < 24; ++i) {
      const double degrees = std::fmod(285 + 15.0 * i, 360);
      const sys_days d = solar_term_day(linked_sky(), y, degrees);
      SCOPED_TRACE(std::to_string(y) + " " + std::string(names[i]));
      ASSERT_GT(d, previous);
      previous = d;
      const AlmanacDay a = page_of(d);
      EXPECT_EQ(a.sekki, names[i]);
      // 小寒 begins the 12th solar month, 立春 the first.
      const int month = (i / 2 + 11) % 12 + 1;
      EXPECT_EQ(a.solar_month, month);
      if (i % 2 == 0) {
        EXPECT_EQ(page_of(d - days{1}).solar_month, (month + 10) % 12 + 1);
      }
    }
  }
}

// By the traditional rule the name follows month plus day, modulo 6: 11 + 12 = 23 leaves 5 for 仏滅,
// 11 + 1 leaves 0 for 大安, and 1 + 1 leaves 2 for 先勝. A leap month counts with its plain number.
TEST(Almanac, RokuyoFromTheLunarDate) {
  EXPECT_EQ(page(2026, 12, 20).rokuyo, "仏滅");  // 11月12日
  EXPECT_EQ(page(2033, 12, 22).rokuyo, "大安");  // 閏11月1日, as the 11th
  EXPECT_EQ(page(2034, 2, 19).rokuyo, "先勝");   // 1月1日
  EXPECT_EQ(page(2026, 12, 21).rokuyo, "大安");  // 11月13日
}

TEST(Almanac, EraYearsAndTheCycleOfSixty) {
  const struct {
    sys_days day;
    std::string_view era;
    int year;
  } cases[] = {
      {on(1912, 7, 29), "明治", 45}, {on(1912, 7, 30), "大正", 1}, {on(1926, 12, 24), "大正", 15},
      {on(1926, 12, 25), "昭和", 1}, {on(1989, 1, 7), "昭和", 64}, {on(1989, 1, 8), "平成", 1},
      {on(2019, 4, 30), "平成", 31}, {on(2019, 5, 1), "令和", 1},  {on(1900, 1, 1), "明治", 33},
      {on(1872, 12, 31), "", 0},     {on(1873, 1, 1), "明治", 6},
  };
  for (const auto& c : cases) {
    const EraYear e = era_year(c.day);
    EXPECT_EQ(e.era, c.era);
    EXPECT_EQ(e.year, c.year);
  }
  EXPECT_EQ(sexagenary_name(sexagenary_of_day(on(2024, 1, 1))), "甲子");
  EXPECT_EQ(sexagenary_name(sexagenary_of_day(on(2026, 12, 20))), "戊辰");
  EXPECT_EQ(sexagenary_name(sexagenary_of_day(on(1900, 1, 1))), "甲戌");
  EXPECT_EQ(sexagenary_name(sexagenary_of_year(2026)), "丙午");
  EXPECT_EQ(sexagenary_name(sexagenary_of_year(1984)), "甲子");
  // The year's cycle turns on 1 January, before 旧正月.
  EXPECT_EQ(page(2026, 1, 10).year_eto, "丙午");
}

TEST(Almanac, SeasonalDaysOf2026) {
  const struct {
    sys_days day;
    std::string_view name;
  } days_of[] = {
      {on(2026, 1, 17), "土用の入り"}, {on(2026, 2, 3), "節分"},
      {on(2026, 3, 17), "彼岸入り"},   {on(2026, 3, 23), "彼岸明け"},
      {on(2026, 4, 17), "土用の入り"}, {on(2026, 5, 2), "八十八夜"},
      {on(2026, 6, 11), "入梅"},       {on(2026, 7, 2), "半夏生"},
      {on(2026, 7, 20), "土用の入り"}, {on(2026, 9, 1), "二百十日"},
      {on(2026, 9, 11), "二百二十日"}, {on(2026, 9, 20), "彼岸入り"},
      {on(2026, 9, 26), "彼岸明け"},   {on(2026, 10, 20), "土用の入り"},
  };
  for (const auto& c : days_of) {
    const year_month_day t{c.day};
    SCOPED_TRACE(std::string(c.name));
    const AlmanacDay a = page(static_cast<int>(t.year()), static_cast<int>(unsigned(t.month())),
                              static_cast<int>(unsigned(t.day())));
    EXPECT_EQ(a.zassetsu, std::vector<std::string_view>{c.name});
    const year_month_day before{c.day - days{1}};
    EXPECT_TRUE(page(static_cast<int>(before.year()), static_cast<int>(unsigned(before.month())),
                     static_cast<int>(unsigned(before.day())))
                    .zassetsu.empty());
  }
  EXPECT_EQ(page(2026, 12, 22).sekki, "冬至");
  EXPECT_EQ(page(2026, 2, 4).sekki, "立春");
  // 二百十日 on the last day of August, in a leap year.
  EXPECT_EQ(page(2024, 8, 31).zassetsu, std::vector<std::string_view>{"二百十日"});
  EXPECT_EQ(page(2026, 12, 21).sekki, "");
}

TEST(Almanac, LuckyDays) {
  // The 天赦日 of 2024, as the calendars printed them.
  const sys_days pardons[] = {on(2024, 1, 1),  on(2024, 3, 15),  on(2024, 5, 30), on(2024, 7, 29),
                              on(2024, 8, 12), on(2024, 10, 11), on(2024, 12, 26)};
  std::vector<sys_days> found;
  for (sys_days d = on(2024, 1, 1); d < on(2025, 1, 1); d += days{1}) {
    const year_month_day t{d};
    const AlmanacDay a = page(static_cast<int>(t.year()), static_cast<int>(unsigned(t.month())),
                              static_cast<int>(unsigned(t.day())));
    for (std::string_view k : a.kichijitsu) {
      if (k == "天赦日") found.push_back(d);
    }
  }
  EXPECT_EQ(found, std::vector<sys_days>(std::begin(pardons), std::end(pardons)));
  // The 一粒万倍日 of 2026 as 新日本カレンダー published them (マイナビニュース,
  // 2025-12-31, 2026年の「開運日」), by month.
  const struct {
    unsigned in_month;
    std::vector<unsigned> days_listed;
  } published[] = {
      {1, {1, 2, 5, 14, 17, 26, 29}}, {2, {8, 13, 20, 25}},           {3, {4, 5, 12, 17, 24, 29}},
      {4, {8, 11, 20, 23}},           {5, {2, 5, 6, 17, 18, 29, 30}}, {6, {12, 13, 24, 25}},
      {7, {6, 7, 10, 19, 22, 31}},    {8, {3, 13, 18, 25, 30}},       {9, {6, 7, 14, 19, 26}},
      {10, {1, 11, 14, 23, 26}},      {11, {4, 7, 8, 19, 20}},        {12, {1, 2, 15, 16, 27, 28}},
  };
  for (const auto& [in_month, listed] : published) {
    std::vector<unsigned> multiplying;
    const month m{in_month};
    for (sys_days d = sys_days{year{2026} / m / 1}; year_month_day{d}.month() == m; d += days{1}) {
      const AlmanacDay a = page_of(d);
      if (std::ranges::find(a.kichijitsu, "一粒万倍日") != a.kichijitsu.end()) {
        multiplying.push_back(unsigned(year_month_day{d}.day()));
      }
    }
    EXPECT_EQ(multiplying, listed) << "month " << in_month;
  }
  EXPECT_EQ(page(2026, 12, 21).kichijitsu, (std::vector<std::string_view>{"巳の日", "己巳の日"}));
  EXPECT_EQ(page(2026, 12, 18).kichijitsu, (std::vector<std::string_view>{"寅の日"}));
  // 大雪 at 23:56 JST starts the 子 month that day, whose 亥 day it is.
  EXPECT_EQ(page(1991, 12, 7).sekki, "大雪");
  EXPECT_EQ(page(1991, 12, 7).kichijitsu, (std::vector<std::string_view>{"一粒万倍日"}));
}

TEST(Almanac, SunriseAndSunsetAsPublished) {
  // Dividing by 60.0 and 3600.0 matters: with integers, 3 / 60 would be 0 and the minutes would be
  // lost.
  const GeoPlace sapporo{43 + 3 / 60.0 + 43 / 3600.0, 141 + 21 / 60.0 + 15 / 3600.0};
  const GeoPlace naha{26 + 12 / 60.0 + 25 / 3600.0, 127 + 41 / 60.0 + 9 / 3600.0};
  const struct {
    const char* what;
    GeoPlace place;
    int y, m, d;
    int rise, set;  // hhmm
  } cases[] = {
      {"Tokyo, new year", tokyo, 2026, 1, 1, 651, 1638},
      {"Tokyo, summer solstice", tokyo, 2026, 6, 21, 425, 1900},
      {"Tokyo, the example day", tokyo, 2026, 12, 20, 646, 1631},
      {"Sapporo, new year", sapporo, 2026, 1, 1, 706, 1610},
      {"Sapporo, summer solstice", sapporo, 2026, 6, 21, 355, 1918},
      {"Naha, new year", naha, 2026, 1, 1, 717, 1749},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AlmanacDay a = page(c.y, c.m, c.d, c.place);
    // Both times are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(a.sunrise_minutes && a.sunset_minutes);
    // Minutes since midnight become hhmm for comparison: 411 is 6 * 100 + 51 = 651.
    EXPECT_EQ(*a.sunrise_minutes / 60 * 100 + *a.sunrise_minutes % 60, c.rise);
    EXPECT_EQ(*a.sunset_minutes / 60 * 100 + *a.sunset_minutes % 60, c.set);
  }
  // Polar day and polar night.
  for (int m : {6, 12}) {
    const AlmanacDay polar = page(2026, m, 21, GeoPlace{78.22, 15.65});
    EXPECT_FALSE(polar.sunrise_minutes);
    EXPECT_FALSE(polar.sunset_minutes);
  }
  // At the pole the cosine of the latitude is practically zero, and the usual hour-angle formula
  // divides by it.
  EXPECT_FALSE(page(2026, 6, 21, GeoPlace{90, 0}).sunrise_minutes);
}

// Every day of 2026 abroad, in the city's own time, against an independent
// computation: both events, within the minute the simpler equations keep.
TEST(Almanac, SunriseAndSunsetAbroadInTheirOwnTimeEveryDay) {
  // Summer time of 2026: Europe from 29 March to 25 October 01:00 UTC, the
  // United States from 8 March 07:00 UTC to 1 November 06:00 UTC.
  const Zone2026 london("Europe/London", 0, 1774746000, 1792890000);
  const Zone2026 berlin("Europe/Berlin", 3600, 1774746000, 1792890000);
  const Zone2026 new_york("America/New_York", -5 * 3600, 1772953200, 1793512800);
  const struct {
    const char* what;
    GeoPlace place;
    const LocalTime& zone;
  } cities[] = {
      {"London", {51.5074, -0.1278}, london},
      {"Berlin", {52.52, 13.405}, berlin},
      {"New York", {40.7128, -74.006}, new_york},
  };
  for (const auto& c : cities) {
    SCOPED_TRACE(c.what);
    int worst = 0;
    for (sys_days d = on(2026, 1, 1); d < on(2027, 1, 1); d += days{1}) {
      const AlmanacDay a = page_of(d, c.place, c.zone);
      ASSERT_TRUE(a.sunrise_minutes && a.sunset_minutes)
          << static_cast<int>(d.time_since_epoch().count());
      EXPECT_EQ(a.sun_zone, c.zone.name());
      const std::pair<const std::optional<int>&, int> events[] = {{a.sunrise_minutes, -1},
                                                                  {a.sunset_minutes, 1}};
      for (const auto& [found, sign] : events) {
        const double utc = noaa_event(d, c.place, sign);
        const auto instant = static_cast<long long>(d.time_since_epoch().count()) * 86400 +
                             static_cast<long long>(utc * 60);
        const double local = utc + static_cast<double>(c.zone.utc_offset_of(instant)) / 60;
        const int off = std::abs(*found - static_cast<int>(std::lround(local)));
        worst = std::max(worst, off);
        EXPECT_LE(off, 1) << static_cast<int>(d.time_since_epoch().count()) << " " << sign;
      }
    }
    RecordProperty(c.what, worst);
  }
  // The other side of the world: at 0°, 0° Japan's day holds one evening's
  // sunset (before dawn there) and a sunrise in the afternoon.
  const AlmanacDay far = page(2026, 6, 21, GeoPlace{0, 0});
  EXPECT_EQ(far.sunrise_minutes, 14 * 60 + 58);
  EXPECT_EQ(far.sunset_minutes, 3 * 60 + 5);
}

// Longyearbyen through the days the midnight sun and the polar night begin
// and end: an event is null only where the independent equations find none
// in that local day, and where they find one it is the same minute within
// what their precision keeps (more near the days of transition, where the
// Sun grazes the horizon).
TEST(Almanac, PolarDaysOfTransitionNullOnlyWhereTheSunDoesNotCross) {
  const Zone2026 longyearbyen("Arctic/Longyearbyen", 3600, 1774746000, 1792890000);
  const GeoPlace place{78.22, 15.65};
  constexpr double r = 3.14159265358979323846 / 180;
  // NOAA's events of UTC days around a local day that fall in it, each with
  // how far the Sun's path is from grazing the horizon (0 when it grazes).
  struct Found {
    double local_minutes;
    double margin;
  };
  auto noaa_in_day = [&](sys_days day, int sign, double& closest) {
    std::vector<Found> found;
    const DayRecord midnight =
        make_day(static_cast<int>(year_month_day{day}.year()),
                 static_cast<int>(unsigned(year_month_day{day}.month())),
                 static_cast<int>(unsigned(year_month_day{day}.day())), 0, 0);
    const long long begins = longyearbyen.instant_of(midnight);
    const long long ends = longyearbyen.instant_of(next_day(midnight));
    for (sys_days utc = day - days{1}; utc <= day + days{1}; utc += days{1}) {
      const double noon = static_cast<double>(utc.time_since_epoch().count()) + 2440587.5 +
                          (720 - 4 * place.longitude) / 1440;
      const double decl = noaa_sun(noon).first;
      const double c = std::cos(90.833 * r) / (std::cos(place.latitude * r) * std::cos(decl * r)) -
                       std::tan(place.latitude * r) * std::tan(decl * r);
      closest = std::min(closest, std::abs(1 - std::abs(c)));
      if (std::abs(c) >= 1) continue;
      const double minutes = noaa_event(utc, place, sign);
      if (std::isnan(minutes)) continue;
      const double at = static_cast<double>(utc.time_since_epoch().count()) * 86400 + minutes * 60;
      if (at < static_cast<double>(begins) || at >= static_cast<double>(ends)) continue;
      // As the local clock shows it, an hour on after the change to summer time.
      const double clock =
          at + static_cast<double>(longyearbyen.utc_offset_of(static_cast<long long>(at))) -
          static_cast<double>(wall_seconds(midnight));
      found.push_back({clock / 60, 1 - std::abs(c)});
    }
    return found;
  };
  int checked = 0;
  for (sys_days d = on(2026, 1, 1); d < on(2027, 1, 1); d += days{1}) {
    const AlmanacDay a = page_of(d, place, longyearbyen);
    const std::pair<const std::optional<int>&, int> events[] = {{a.sunrise_minutes, -1},
                                                                {a.sunset_minutes, 1}};
    for (const auto& [shown, sign] : events) {
      double closest = 2;
      const std::vector<Found> found = noaa_in_day(d, sign, closest);
      // Within a hundredth of grazing the simpler equations cannot tell.
      if (closest < 0.01) continue;
      ++checked;
      const int when = static_cast<int>(d.time_since_epoch().count());
      ASSERT_EQ(shown.has_value(), !found.empty()) << when << " " << sign;
      if (!shown) continue;
      const double off = std::abs(*shown - found.front().local_minutes);
      EXPECT_LE(off, found.front().margin < 0.1 ? 4 : 1.5) << when << " " << sign;
    }
  }
  EXPECT_GT(checked, 600);
}

// Whole pages as published: the example day, and a leap month's first day.
TEST(Almanac, ThePageOfADay) {
  struct {
    int y, m, d;
    EraYear era;
    const char* year_eto;
    LunarDate lunar;
    const char* rokuyo;
    const char* day_eto;
    double moon_age;
    int rise, set;  // minutes after midnight
  } cases[] = {
      {2026, 12, 20, {"令和", 8}, "丙午", {2026, 11, false, 12}, "仏滅", "戊辰", 11.1, 406, 991},
      {2033, 12, 22, {"令和", 15}, "癸丑", {2033, 11, true, 1}, "大安", "丁未", 0.3, 407, 992},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    const AlmanacDay a = page(c.y, c.m, c.d);
    EXPECT_EQ(a.era.era, c.era.era);
    EXPECT_EQ(a.era.year, c.era.year);
    EXPECT_EQ(a.year_eto, c.year_eto);
    EXPECT_EQ(a.lunar, c.lunar);
    EXPECT_EQ(a.rokuyo, c.rokuyo);
    EXPECT_EQ(a.day_eto, c.day_eto);
    EXPECT_DOUBLE_EQ(a.moon_age, c.moon_age);
    EXPECT_EQ(a.sunrise_minutes, c.rise);
    EXPECT_EQ(a.sunset_minutes, c.set);
    EXPECT_EQ(a.sekki, "");
    EXPECT_TRUE(a.zassetsu.empty());
    EXPECT_TRUE(a.kichijitsu.empty());
  }
  EXPECT_EQ(page(2026, 12, 21).kichijitsu, (std::vector<std::string_view>{"巳の日", "己巳の日"}));
  EXPECT_EQ(page(2026, 12, 22).sekki, "冬至");
  // The age at the minute asked, not at the hour.
  EXPECT_DOUBLE_EQ(almanac_for(linked_sky(), make_day(2026, 1, 1, 23, 59), tokyo).moon_age, 12.6);
}

}  // namespace
}  // namespace mekuri
