#pragma once
// The page of a tear-off calendar for one day: the era year, the lunisolar
// date and its rokuyō, the solar term and the seasonal and lucky days, the
// sexagenary cycle, the Moon's age and the Sun's rising and setting. Every
// instant is taken in Japan Standard Time, as the calendar is made there.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "almanac/place.h"
#include "civil/day.h"

namespace mekuri {

struct Sky;  // almanac/sky.h: the page computes with the sky it is handed

struct LunarDate {
  int year = 0;  // the Gregorian year in which its first month began
  int month = 0;
  bool leap = false;
  int day = 0;
  bool operator==(const LunarDate&) const = default;
};

// The lunisolar date of a civil day.
LunarDate lunar_date(const Sky& sky, std::chrono::sys_days day);

// The JST day on which the Sun's apparent longitude reaches `degrees` in the
// civil year `year` (the first such day of that year).
std::chrono::sys_days solar_term_day(const Sky& sky, int year, double degrees);

// The instant (seconds since 1970, UTC) of the same.
double solar_term_instant(const Sky& sky, int year, double degrees);

// 0 to 59: 0 is 甲子.
int sexagenary_of_day(std::chrono::sys_days day);
int sexagenary_of_year(int year);
std::string sexagenary_name(int index);

struct EraYear {
  std::string_view era;  // empty before 1873
  int year = 0;
};
EraYear era_year(std::chrono::sys_days day);

struct AlmanacDay {
  EraYear era;
  std::string year_eto;
  std::string day_eto;
  LunarDate lunar;
  std::string_view rokuyo;
  std::string_view sekki;  // empty on a day without one
  std::vector<std::string_view> zassetsu;
  std::vector<std::string_view> kichijitsu;
  double moon_age = 0;                 // days, at the time asked
  std::optional<int> sunrise_minutes;  // minutes after JST midnight
  std::optional<int> sunset_minutes;
  GeoPlace place;
};

// `now` is the civil day and time of the run, read as JST.
AlmanacDay almanac_for(const Sky& sky, const DayRecord& now, const GeoPlace& place);

}  // namespace mekuri
