#pragma once
// The Sun and the Moon as seen from the Earth's centre, and the instants the
// calendar hangs on. Times are Julian days of Universal Time; the ephemerides
// want Terrestrial Time, which delta_t() bridges.

#include <optional>

#include "almanac/place.h"

namespace mekuri {

// The full series for the Earth, or the planetary theory for the Earth–Moon
// barycentre at a sixtieth of the cost: within 10″ of the full series from
// 1900 to 2100 for the Moon's elongation and for sunrise, within 36″ for the
// Sun's longitude alone (which then goes without the nutation and the
// Earth's offset from the barycentre). Enough to see which day an instant
// falls on, unless it lies within minutes of a midnight.
enum class Precision { fast, full };

// TT − UT in seconds at a moment given as a year with its fraction.
double delta_t(double year);

// The Sun's apparent ecliptic longitude of date, in degrees [0, 360).
double sun_longitude(double jd_ut, Precision precision = Precision::full);

// The Moon's apparent longitude minus the Sun's, in degrees [0, 360): 0 at a
// new moon.
double moon_elongation(double jd_ut, Precision precision = Precision::full);

// The instant near `guess` (within some ten days) at which the Sun's
// apparent longitude is `degrees`.
double sun_reaches(double degrees, double guess, Precision precision = Precision::full);

// The new moon nearest to `guess` (within some ten days of it).
double new_moon_near(double guess, Precision precision = Precision::full);

// The last new moon at or before `jd_ut`.
double new_moon_before(double jd_ut, Precision precision = Precision::full);

// The instants of the Sun's upper limb on the sea-level horizon from `from`
// up to `to` (a civil day of some zone: 23 to 25 hours), with the standard
// refraction; nothing where the Sun does not cross it in that time. The fast
// theory's answers are within four seconds of the full series': each event
// comes from the theory asked for it, and where the Sun crosses too slowly
// for that (near the days it stops rising or setting) both come from the
// full series.
struct SunEvents {
  std::optional<double> rise;
  std::optional<double> set;
  // How far (seconds) each may lie from the full series' instant: 0 where
  // the full series gave it, else at most four.
  double rise_within = 0;
  double set_within = 0;
};
SunEvents sun_rise_and_set(double from, double to, const GeoPlace& place, Precision rise,
                           Precision set);

// The functions above as one value. The page and the equinox days are
// handed the sky they compute with: the tests the one linked in, the program
// its module's, or none when the module is missing or refused.
struct Sky {
  double (*delta_t)(double year);
  double (*sun_longitude)(double jd_ut, Precision precision);
  double (*moon_elongation)(double jd_ut, Precision precision);
  double (*sun_reaches)(double degrees, double guess, Precision precision);
  double (*new_moon_near)(double guess, Precision precision);
  double (*new_moon_before)(double jd_ut, Precision precision);
  SunEvents (*sun_rise_and_set)(double from, double to, const GeoPlace& place, Precision rise,
                                Precision set);
};

// This file's functions, as linked into whatever links them.
const Sky& linked_sky();

}  // namespace mekuri
