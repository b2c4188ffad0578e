#pragma once
// The parts a plain run does without, as modules the program loads on their
// first use: the astronomy (liberfa and the maths library, mapping which
// alone costs a fifth of a plain run's start) and the TOML parser (whose
// static initialisers and relocations cost a tenth). Each module hands over a
// table of its functions; the program's doors (driver/modules.cpp) forward
// the ordinary calls to it. The tests link the functions themselves.

#include <string>
#include <string_view>

#include "almanac/sky.h"

namespace mekuri {

struct ConfigFile;

// A module from another build is refused.
inline constexpr int module_version = 1;

struct SkyTable {
  int version;
  double (*delta_t)(double year);
  double (*sun_longitude)(double jd_ut, Precision precision);
  double (*moon_elongation)(double jd_ut, Precision precision);
  double (*sun_reaches)(double degrees, double guess, Precision precision);
  double (*new_moon_near)(double guess, Precision precision);
  double (*new_moon_before)(double jd_ut, Precision precision);
  SunEvents (*sun_rise_and_set)(double from, const GeoPlace& place, Precision precision);
};

struct ConfigTable {
  int version;
  ConfigFile (*parse_config)(std::string_view text, const std::string& home);
};

}  // namespace mekuri
