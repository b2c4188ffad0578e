#pragma once
// The page of a tear-off calendar for one day: the era year, the lunisolar
// date and its rokuyō, the solar term and the seasonal and lucky days, the
// sexagenary cycle, the Moon's age and the Sun's rising and setting. The
// calendar's instants are taken in Japan Standard Time, as the calendar is
// made there; sunrise and sunset are those of the run's own day and clock.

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

// The run's own time, which sunrise and sunset are given in: the calendar
// is Japan's, but a morning is the user's. The program hands in its zone.
class LocalTime {
 public:
  virtual ~LocalTime() = default;
  // Seconds east of UTC at an instant (seconds since 1970).
  virtual long utc_offset_of(long long seconds) const = 0;
  // The instant a local time stands for.
  virtual long long instant_of(const DayRecord& local) const = 0;
  // The zone database's name, or "" when it has none.
  virtual std::string name() const = 0;
};

// Japan Standard Time, with the name the zone database gives it.
const LocalTime& japan_time();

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
  int solar_month = 0;                 // 1 from 立春, the month of the lucky days
  std::optional<int> sunrise_minutes;  // minutes after local midnight, on the local clock
  std::optional<int> sunset_minutes;
  std::string sun_zone;  // the zone of those times: its name, else "UTC+hh:mm"
  GeoPlace place;
};

// `now` is the civil day and time of the run: read as JST for the
// calendar, and as a day of `local` for sunrise and sunset.
AlmanacDay almanac_for(const Sky& sky, const DayRecord& now, const GeoPlace& place,
                       const LocalTime& local = japan_time());

}  // namespace mekuri
