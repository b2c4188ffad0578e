#include "dates/holidays.h"

#include <chrono>
#include <cmath>

#include "almanac/almanac.h"
#include "almanac/sky.h"

namespace mekuri {

namespace {

using namespace std::chrono;

struct FixedHoliday {
  int month;
  int day;
  std::string_view name;
};

constexpr FixedHoliday holiday_table[15] = {
    {1, 1, "元旦"},        {1, 15, "成人の日"},      {2, 11, "建国記念日"},  {3, 20, "春分の日"},
    {4, 29, "みどりの日"}, {5, 3, "憲法記念日"},     {5, 4, "国民の休日"},   {5, 5, "こどもの日"},
    {7, 20, "海の日"},     {9, 15, "敬老の日"},      {9, 23, "秋分の日"},    {10, 10, "体育の日"},
    {11, 3, "文化の日"},   {11, 23, "勤労感謝の日"}, {12, 23, "天皇誕生日"},
};

std::string_view fixed_lookup(int month, int day) {
  for (const FixedHoliday& h : holiday_table) {
    if (h.month == month && h.day == day) return h.name;
  }
  return {};
}

// ---- The law, year by year ------------------------------------------------

sys_days date_of(int y, int m, int d) {
  return sys_days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
}

bool is_sunday(sys_days s) { return weekday{s} == Sunday; }

// Day of the month of the n-th Monday.
int nth_monday(int y, int m, int n) {
  unsigned first = weekday{date_of(y, m, 1)}.c_encoding();
  return 1 + static_cast<int>((8 - first) % 7) + 7 * (n - 1);
}

// The published approximation of the equinox days, for 1900 to 2099; the
// bases are the day in March or September for years before 1980 and after.
int approximate_equinox(int y, double base_before_1980, double base_from_1980) {
  const double base = y < 1980 ? base_before_1980 : base_from_1980;
  const double leap = std::trunc((y - (y < 1980 ? 1983 : 1980)) / 4.0);
  return static_cast<int>(std::trunc(base + 0.242194 * (y - 1980) - leap));
}

// The day of the computed equinox (JST). From 1900 to 2150 it is the day of
// the approximation, year by year (StatutoryHolidays.EquinoxDaysFromThe-
// ComputedEquinox holds the two together), which a run in March or
// September can have without loading the astronomy: that would cost such a
// run half its start again. Past that, the computation, kept per year; 0
// (no day) without a sky to compute with.
int equinox_day(int y, double degrees, const Sky* sky) {
  if (y >= 1900 && y <= 2099) {
    return degrees == 0 ? approximate_equinox(y, 20.8357, 20.8431)
                        : approximate_equinox(y, 23.2588, 23.2488);
  }
  // 2100 is no leap year: the same formula from a base a day later. Its one
  // miss in those years is the computed equinox of 2107, at 23:38 JST on 23
  // September, which the formula puts a day late.
  if (y >= 2100 && y <= 2150) {
    if (y == 2107 && degrees != 0) return 23;
    return degrees == 0 ? approximate_equinox(y, 0, 21.8510) : approximate_equinox(y, 0, 24.2488);
  }
  if (sky == nullptr) return 0;
  struct Known {
    int year = 0;
    int day = 0;
  };
  static Known known[2];
  Known& k = known[degrees == 0 ? 0 : 1];
  if (k.year != y) {
    k = {y, static_cast<int>(
                static_cast<unsigned>(year_month_day{solar_term_day(*sky, y, degrees)}.day()))};
  }
  return k.day;
}

int vernal_equinox(int y, const Sky* sky) { return equinox_day(y, 0, sky); }
int autumnal_equinox(int y, const Sky* sky) { return equinox_day(y, 180, sky); }

constexpr sys_days law_begins = sys_days{year{1948} / July / 20};
constexpr sys_days substitutes_begin = sys_days{year{1973} / April / 12};
constexpr sys_days citizens_holidays_begin = sys_days{year{1985} / December / 27};
constexpr sys_days rules_of_2007 = sys_days{year{2007} / January / 1};

// A holiday the law names for the date (one-off ceremonies included), not a
// substitute or a day between two holidays.
std::string_view named_holiday(sys_days s, const Sky* sky) {
  if (s < law_begins) return {};
  const year_month_day t{s};
  const int y = static_cast<int>(t.year());
  const int m = static_cast<int>(static_cast<unsigned>(t.month()));
  const int d = static_cast<int>(static_cast<unsigned>(t.day()));
  struct OneOff {
    int y, m, d;
    std::string_view name;
  };
  static constexpr OneOff ceremonies[] = {
      {1959, 4, 10, "結婚の儀"}, {1989, 2, 24, "大喪の礼"}, {1990, 11, 12, "即位礼正殿の儀"},
      {1993, 6, 9, "結婚の儀"},  {2019, 5, 1, "即位の日"},  {2019, 10, 22, "即位礼正殿の儀"},
  };
  for (const OneOff& c : ceremonies) {
    if (c.y == y && c.m == m && c.d == d) return c.name;
  }
  switch (m) {
    case 1:
      if (d == 1) return "元日";
      if (y < 2000 ? d == 15 : d == nth_monday(y, 1, 2)) return "成人の日";
      break;
    case 2:
      if (d == 11 && y >= 1967) return "建国記念の日";
      if (d == 23 && y >= 2020) return "天皇誕生日";
      break;
    case 3:
      if (d >= 19 && d <= 22 && d == vernal_equinox(y, sky)) return "春分の日";
      break;
    case 4:
      if (d == 29) return y <= 1988 ? "天皇誕生日" : y <= 2006 ? "みどりの日" : "昭和の日";
      break;
    case 5:
      if (d == 3) return "憲法記念日";
      if (d == 4 && y >= 2007) return "みどりの日";
      if (d == 5) return "こどもの日";
      break;
    case 7:
      if (y == 2020) {
        if (d == 23) return "海の日";
        if (d == 24) return "スポーツの日";
      } else if (y == 2021) {
        if (d == 22) return "海の日";
        if (d == 23) return "スポーツの日";
      } else if (y >= 1996 && (y < 2003 ? d == 20 : d == nth_monday(y, 7, 3))) {
        return "海の日";
      }
      break;
    case 8:
      if (y == 2020 ? d == 10 : y == 2021 ? d == 8 : (y >= 2016 && d == 11)) return "山の日";
      break;
    case 9:
      if (y >= 1966 && (y < 2003 ? d == 15 : d == nth_monday(y, 9, 3))) return "敬老の日";
      if (d >= 21 && d <= 24 && d == autumnal_equinox(y, sky)) return "秋分の日";
      break;
    case 10:
      if (y >= 1966 && y < 2000 && d == 10) return "体育の日";
      if (y >= 2000 && y < 2020 && d == nth_monday(y, 10, 2)) return "体育の日";
      if (y >= 2022 && d == nth_monday(y, 10, 2)) return "スポーツの日";
      break;
    case 11:
      if (d == 3) return "文化の日";
      if (d == 23) return "勤労感謝の日";
      break;
    case 12:
      if (d == 23 && y >= 1989 && y <= 2018) return "天皇誕生日";
      break;
    default:
      break;
  }
  return {};
}

bool is_named(sys_days s, const Sky* sky) { return !named_holiday(s, sky).empty(); }

// A holiday on a Sunday gives the next day off: from 1973 the Monday, from
// 2007 the first day after it that is no holiday itself.
bool is_substitute(sys_days s, const Sky* sky) {
  if (s <= substitutes_begin) return false;
  if (s < rules_of_2007) {
    sys_days sunday = s - days{1};
    return is_sunday(sunday) && sunday >= substitutes_begin && is_named(sunday, sky);
  }
  for (sys_days p = s - days{1}; is_named(p, sky); p -= days{1}) {
    if (is_sunday(p)) return true;
  }
  return false;
}

// A day between two holidays is a holiday too (until 2006 not on a Sunday).
bool is_between_holidays(sys_days s, const Sky* sky) {
  if (s < citizens_holidays_begin) return false;
  if (s < rules_of_2007 && is_sunday(s)) return false;
  return is_named(s - days{1}, sky) && is_named(s + days{1}, sky);
}

std::string_view statutory_lookup(int y, int m, int d, const Sky* sky) {
  const year_month_day t{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  if (!t.ok()) return {};
  const sys_days s{t};
  if (std::string_view name = named_holiday(s, sky); !name.empty()) return name;
  if (is_substitute(s, sky)) return "振替休日";
  if (is_between_holidays(s, sky)) return "国民の休日";
  return {};
}

}  // namespace

std::string_view find_holiday(int year, int month, int day, HolidaySource source, const Sky* sky) {
  return source == HolidaySource::fixed ? fixed_lookup(month, day)
                                        : statutory_lookup(year, month, day, sky);
}

bool equinoxes_need_sky(int year) { return year < 1900 || year > 2150; }

}  // namespace mekuri
