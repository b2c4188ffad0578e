#include "almanac/sky.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <iterator>
#include <utility>

namespace mekuri {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double to_radians = pi / 180;
constexpr double seconds_per_day = 86400;

// TT − UT measured at the start of each year from 1900 on (seconds); the
// annual values of the almanacs, rounded to a hundredth.
constexpr double first_measured_year = 1900;
constexpr double measured[] = {
    -2.72, -1.54, -0.02, 1.24,  2.64,  3.86,  5.37,  6.14,  7.75,  9.13,  10.46, 11.53, 13.36,
    14.65, 16.01, 17.20, 18.24, 19.06, 20.25, 20.95, 21.16, 22.25, 22.41, 23.03, 23.49, 23.62,
    23.86, 24.49, 24.34, 24.08, 24.02, 24.00, 23.87, 23.95, 23.86, 23.93, 23.73, 23.92, 23.96,
    24.02, 24.33, 24.83, 25.30, 25.70, 26.24, 26.77, 27.28, 27.78, 28.25, 28.71, 29.15, 29.57,
    29.97, 30.36, 30.72, 31.07, 31.35, 31.68, 32.18, 32.68, 33.15, 33.59, 34.00, 34.47, 35.03,
    35.73, 36.54, 37.43, 38.29, 39.20, 40.18, 41.17, 42.23, 43.37, 44.49, 45.48, 46.46, 47.52,
    48.53, 49.59, 50.54, 51.38, 52.17, 52.96, 53.79, 54.34, 54.87, 55.32, 55.82, 56.30, 56.86,
    57.57, 58.31, 59.12, 59.98, 60.78, 61.63, 62.29, 62.97, 63.47, 63.83, 64.09, 64.30, 64.47,
    64.57, 64.69, 64.85, 65.15, 65.46, 65.78, 66.07, 66.32, 66.60, 66.91, 67.28, 67.64, 68.10,
    68.59, 68.97, 69.22, 69.36, 69.36, 69.29, 69.20, 69.18, 69.13,
};
constexpr double last_measured_year = first_measured_year + std::size(measured) - 1;
// Where the long-term model of Morrison, Stephenson, Hohenkerk and Zawilski
// (2021) puts TT − UT in 2100; the Earth's rotation is reached from the last
// measured value on a parabola without a jump in value or rate.
constexpr double model_2100 = 87;

double wrap_degrees(double d) {
  d = std::fmod(d, 360);
  return d < 0 ? d + 360 : d;
}

// −180 to 180.
double signed_degrees(double d) {
  d = wrap_degrees(d);
  return d >= 180 ? d - 360 : d;
}

// When to stop: a hundredth of a second for the full series; a second for
// the fast theory, which is not better than that anyway.
double tolerance(Precision precision) { return precision == Precision::full ? 1e-7 : 1e-5; }

double year_of(double jd_ut) { return 2000 + (jd_ut - ERFA_DJ00) / 365.25; }

double tt_of(double jd_ut) { return jd_ut + delta_t(year_of(jd_ut)) / seconds_per_day; }

// The full series' answer at one instant, from which the Earth's place a
// little later follows by its velocity.
struct EarthAnchor {
  bool set = false;
  double tt = 0;
  double position[3]{}, heliocentric_velocity[3]{}, velocity[3]{};
};

// How far (days) from its anchor the Earth is taken along its velocity:
// its acceleration about the Sun (3e-4 au/day²) leaves it 1.5e-10 au off
// after 86 seconds, a millionth of a second of a sunrise. The steps that
// settle a sunrise seeded by the fast theory's stay within it, so one
// evaluation of the series serves them all.
constexpr double anchor_reach = 1e-3;

// The Earth's position and velocity about the Sun (au, au/day): the full
// series, or the planetary theory's Earth–Moon barycentre less the Moon's
// share, good to 10″ from 1900 to 2100 at a sixtieth of the cost. The full
// series is asked again only beyond `anchor_reach` of `anchor`, if given.
void earth_about_sun(double tt, Precision precision, double position[3], double velocity[3],
                     double (*moon_known)[3] = nullptr, EarthAnchor* anchor = nullptr) {
  if (precision == Precision::full) {
    if (anchor != nullptr && anchor->set && std::fabs(tt - anchor->tt) < anchor_reach) {
      eraPpsp(anchor->position, tt - anchor->tt, anchor->heliocentric_velocity, position);
      eraCp(anchor->velocity, velocity);
      return;
    }
    double heliocentric[2][3], barycentric[2][3];
    eraEpv00(tt, 0, heliocentric, barycentric);
    eraCp(heliocentric[0], position);
    eraCp(barycentric[1], velocity);
    if (anchor != nullptr) {
      anchor->set = true;
      anchor->tt = tt;
      eraCp(heliocentric[0], anchor->position);
      eraCp(heliocentric[1], anchor->heliocentric_velocity);
      eraCp(barycentric[1], anchor->velocity);
    }
    return;
  }
  double barycentre[2][3];
  eraPlan94(tt, 0, 3, barycentre);
  eraCp(barycentre[1], velocity);
  // The Earth stands off the barycentre towards the Moon's far side by up
  // to 6.4″ as seen from the Sun: taken off where the Moon is known anyway.
  if (moon_known == nullptr) {
    eraCp(barycentre[0], position);
    return;
  }
  constexpr double moon_share = 1 / (1 + 81.300568);
  eraPpsp(barycentre[0], -moon_share, moon_known[0], position);
}

// The Sun's direction from the Earth's centre in the celestial frame, with
// the aberration of light the Earth's motion gives it (a unit vector), and
// its distance in au.
double sun_direction(double tt, Precision precision, double out[3],
                     double (*moon_known)[3] = nullptr, EarthAnchor* anchor = nullptr,
                     double (*earth)[3] = nullptr) {
  double position[3], motion[3];
  earth_about_sun(tt, precision, position, motion, moon_known, anchor);
  if (earth != nullptr) {
    eraCp(position, earth[0]);
    eraCp(motion, earth[1]);
  }
  double towards[3], distance;
  eraSxp(-1, position, towards);
  double unit[3];
  eraPn(towards, &distance, unit);
  double velocity[3];
  eraSxp(ERFA_AULT / ERFA_DAYSEC, motion, velocity);
  const double bm1 = std::sqrt(1 - eraPdp(velocity, velocity));
  // The Sun's own pull bends no light towards itself.
  eraAb(unit, velocity, distance, bm1, out);
  return distance;
}

// The longitude of a direction on the ecliptic and equinox of date, by the
// rotation to them (eraEcm06 at the instant).
double longitude_by(double rm[3][3], double direction[3], double nutation) {
  double ecliptic[3];
  eraRxp(rm, direction, ecliptic);
  return wrap_degrees(std::atan2(ecliptic[1], ecliptic[0]) / to_radians + nutation);
}

double longitude_of_date(double tt, double direction[3], double nutation) {
  double rm[3][3];
  eraEcm06(tt, 0, rm);
  return longitude_by(rm, direction, nutation);
}

double nutation_in_longitude(double tt) {
  double dpsi, deps;
  eraNut00b(tt, 0, &dpsi, &deps);
  return dpsi / ERFA_DD2R;
}

// How fast a body's direction turns about the pole of the ecliptic of J2000
// (degrees a day), from its position and velocity: the Moon's from what the
// lunar theory hands back, the Sun's from the Earth's about it (the same
// turning, seen from the other end). The pole's slow drift, the precession
// and the nutation are under a ten-thousandth of either, which does not
// matter to a step of Newton's.
double ecliptic_turning(double pv[2][3]) {
  constexpr double obliquity = 23.4392911 * to_radians;
  double pole[3] = {0, -std::sin(obliquity), std::cos(obliquity)};
  double turning[3];
  eraPxp(pv[0], pv[1], turning);
  const double along = eraPdp(pv[0], pole);
  const double across = eraPdp(pv[0], pv[0]) - along * along;
  return eraPdp(turning, pole) / across / to_radians;
}

// The Sun's longitude and, when asked, its rate (degrees a day).
double sun_longitude_tt(double tt, double nutation, Precision precision,
                        double (*moon_known)[3] = nullptr, double* rate = nullptr) {
  double direction[3], earth[2][3];
  sun_direction(tt, precision, direction, moon_known, nullptr, earth);
  if (rate != nullptr) *rate = ecliptic_turning(earth);
  return longitude_of_date(tt, direction, nutation);
}

// Where the Moon was when the light left it.
void moon_seen(double pv[2][3], double seen[3]) {
  const double light_time = eraPm(pv[0]) * ERFA_AULT / ERFA_DAYSEC;
  eraPpsp(pv[0], -light_time, pv[1], seen);
}

// The elongation and, when asked, its rate: the Moon's turning less the
// Sun's, each from the velocity its theory hands back.
double elongation_at(double jd_ut, Precision precision, double* rate) {
  const double tt = tt_of(jd_ut);
  double moon[2][3];
  eraMoon98(tt, 0, moon);
  double sun[3], earth[2][3];
  sun_direction(tt, precision, sun, moon, nullptr, earth);
  if (rate != nullptr) *rate = ecliptic_turning(moon) - ecliptic_turning(earth);
  double seen[3], rm[3][3];
  moon_seen(moon, seen);
  // Both on the ecliptic of the one instant; the nutation moves both alike.
  eraEcm06(tt, 0, rm);
  return wrap_degrees(longitude_by(rm, seen, 0) - longitude_by(rm, sun, 0));
}

}  // namespace

double delta_t(double year) {
  if (year <= first_measured_year) return measured[0];
  if (year < last_measured_year) {
    const double at = year - first_measured_year;
    const auto i = static_cast<std::size_t>(at);
    return measured[i] + (measured[i + 1] - measured[i]) * (at - static_cast<double>(i));
  }
  const double last = measured[std::size(measured) - 1];
  const double rate = last - measured[std::size(measured) - 2];
  // value, rate and the 2100 value fix the parabola.
  const double span = 2100 - last_measured_year;
  const double curve = (model_2100 - last - rate * span) / (span * span);
  const double u = year - last_measured_year;
  return last + rate * u + curve * u * u;
}

double sun_longitude(double jd_ut, Precision precision) {
  const double tt = tt_of(jd_ut);
  // The fast longitude leaves out the nutation (up to 19″) as well.
  const double nutation = precision == Precision::full ? nutation_in_longitude(tt) : 0;
  return sun_longitude_tt(tt, nutation, precision);
}

double moon_elongation(double jd_ut, Precision precision) {
  return elongation_at(jd_ut, precision, nullptr);
}

double sun_reaches(double degrees, double guess, Precision precision) {
  // Newton's steps with the Sun's own rate, which the Earth's velocity gives
  // to a few parts in ten thousand (the mean motion is up to 3% off).
  double t = guess;
  for (int i = 0; i < 10; ++i) {
    const double tt = tt_of(t);
    const double nutation = precision == Precision::full ? nutation_in_longitude(tt) : 0;
    double rate = 0;
    const double longitude = sun_longitude_tt(tt, nutation, precision, nullptr, &rate);
    const double step = signed_degrees(degrees - longitude) / rate;
    t += step;
    if (std::fabs(step) < tolerance(precision)) break;
  }
  return t;
}

double new_moon_near(double guess, Precision precision) {
  // Newton's steps on the elongation, with the rate that comes with it:
  // within 0.007% of the elongation's own from 1900 to 2100 (a step leaves
  // at most 0.02% of itself, and the curvature a fiftieth of its square in
  // days), so once that is a hundredth of the tolerance no further
  // evaluation is needed to know it.
  double t = guess;
  for (int i = 0; i < 12; ++i) {
    double rate = 0;
    const double step = -signed_degrees(elongation_at(t, precision, &rate)) / rate;
    t += step;
    if (std::fabs(step) * (0.0002 + 0.02 * std::fabs(step)) < tolerance(precision) / 100) break;
  }
  return t;
}

double new_moon_before(double jd_ut, Precision precision) {
  // The Moon gains on the Sun 12.19° a day on average: step back by the
  // elongation, then settle.
  double t = new_moon_near(jd_ut - moon_elongation(jd_ut, precision) / 12.19, precision);
  if (t > jd_ut) t = new_moon_near(t - 29.53, precision);
  return t;
}

namespace {

// The events by one theory; from `seeds` where given (the other theory's
// events, close by), and then only those asked for, the others kept as the
// seeds have them. `grazing` is set where the fast theory's error could
// move an event by more than a few seconds.
SunEvents events_of(double from, double to, const GeoPlace& place, Precision precision,
                    const SunEvents* seeds, bool* grazing, bool rise = true, bool set = true) {
  const double latitude = place.latitude * to_radians;
  // The equator and equinox of date and the Earth's angle move too little
  // in a day to be asked more than once, at its middle.
  const double middle = from + (to - from) / 2;
  const double noon_tt = tt_of(middle);
  double dpsi, deps;
  eraNut00b(noon_tt, 0, &dpsi, &deps);
  double epsa, rb[3][3], rp[3][3], rbp[3][3], rn[3][3], rbpn[3][3];
  eraPn06(noon_tt, 0, dpsi, deps, &epsa, rb, rp, rbp, rn, rbpn);
  const double equinoxes = dpsi * std::cos(epsa);
  // Where the Sun stands in the sky of the place at an instant: its hour
  // angle (radians, west positive), declination, and the altitude its
  // centre has when the upper limb touches the horizon.
  struct SunPlace {
    double hour_angle, declination, horizon;
  };
  auto sky_at = [&](double ut, EarthAnchor* anchor = nullptr) {
    const double tt = tt_of(ut);
    double direction[3];
    const double distance = sun_direction(tt, precision, direction, nullptr, anchor);
    double of_date[3];
    eraRxp(rbpn, direction, of_date);
    double ra, dec;
    eraC2s(of_date, &ra, &dec);
    const double sidereal = eraGmst06(ut, 0, tt, 0) + equinoxes;
    // 35′08″ of refraction, the true semidiameter (959.63″ at 1 au) and the
    // horizontal parallax (8.794″ at 1 au).
    const double horizon = -(35 / 60.0 + 8 / 3600.0) * to_radians -
                           959.63 / 3600.0 * to_radians / distance +
                           8.794 / 3600.0 * to_radians / distance;
    return SunPlace{sidereal + place.longitude * to_radians - ra, dec, horizon};
  };
  // Half the day arc the Sun needs, or nothing when it stays above or below.
  auto arc_cosine = [&](const SunPlace& s) {
    return (std::sin(s.horizon) - std::sin(latitude) * std::sin(s.declination)) /
           (std::cos(latitude) * std::cos(s.declination));
  };
  auto half_arc = [&](const SunPlace& s) -> std::optional<double> {
    const double c = arc_cosine(s);
    if (c < -1 || c > 1) return std::nullopt;
    return std::acos(c);
  };
  // The Earth turns against the Sun about once a day.
  constexpr double turn = 2 * pi * 1.0027379 - 2 * pi / 365.25;
  // The rising or setting about the transit at `near`.
  // The Sun at the middle transit, where both events' searches begin.
  std::optional<std::pair<double, SunPlace>> at_transit;
  // `within` is left with how far (seconds) the fast theory's 15″ could
  // move the instant found.
  auto event_about = [&](double near, double sign, double& within) -> std::optional<double> {
    double t = near;
    EarthAnchor anchor;
    for (int i = 0; i < 8; ++i) {
      const bool known = i == 0 && at_transit && at_transit->first == t;
      const SunPlace s = known ? at_transit->second : sky_at(t, &anchor);
      const std::optional<double> arc = half_arc(s);
      if (grazing != nullptr) {
        // The fast theory's 15″ at the altitude's rate, cos φ cos δ sin H
        // of the turn: where that is over four seconds (near the days the
        // Sun stops setting or rising), the full series decides; and where
        // the Sun all but touches the horizon without crossing it.
        const double rate = arc ? std::cos(latitude) * std::cos(s.declination) * std::sin(*arc) *
                                      turn / seconds_per_day
                                : 0;
        if (arc ? rate * 4 < 15 / 3600.0 * to_radians : std::fabs(arc_cosine(s)) < 1.001) {
          *grazing = true;
        }
        if (arc) within = 15 / 3600.0 * to_radians / rate;
      }
      if (!arc) return std::nullopt;
      const double step = std::remainder(sign * *arc - s.hour_angle, 2 * pi) / turn;
      t += step;
      if (std::fabs(step) < 2e-7) break;
    }
    return t;
  };
  // Far from the meridian of the day's zone the event of the day belongs to
  // the transit before or after the middle one: the morning of a day in the
  // far west comes before noon of the other side of the world.
  std::optional<double> transit;
  auto event = [&](double sign, const std::optional<double>& seed,
                   double& within) -> std::optional<double> {
    std::optional<double> t;
    if (seed) {
      t = event_about(*seed, sign, within);
      if (!t || *t < from || *t >= to) return std::nullopt;
      return t;
    }
    if (!transit) {
      transit = middle - std::remainder(sky_at(middle).hour_angle, 2 * pi) / turn;
      at_transit.emplace(*transit, sky_at(*transit));
    }
    t = event_about(*transit, sign, within);
    if (t && *t < from)
      t = event_about(*transit + 1, sign, within);
    else if (t && *t >= to)
      t = event_about(*transit - 1, sign, within);
    if (!t || *t < from || *t >= to) return std::nullopt;
    return t;
  };
  const SunEvents none;
  if (seeds == nullptr) seeds = &none;
  SunEvents out = *seeds;
  if (rise) {
    out.rise_within = 0;
    out.rise = event(-1, seeds->rise, out.rise_within);
  }
  if (set) {
    out.set_within = 0;
    out.set = event(1, seeds->set, out.set_within);
  }
  return out;
}

}  // namespace

SunEvents sun_rise_and_set(double from, double to, const GeoPlace& place, Precision rise,
                           Precision set) {
  // The full series, a sixtieth the fast theory's speed, settles what the
  // fast one found, seconds away, in one evaluation an event; it searches on
  // its own only where the fast one found nothing. Where the Sun grazes the
  // horizon it decides both.
  bool grazing = false;
  const SunEvents fast = events_of(from, to, place, Precision::fast, nullptr, &grazing);
  const bool full_rise = grazing || rise == Precision::full;
  const bool full_set = grazing || set == Precision::full;
  if (!full_rise && !full_set) return fast;
  return events_of(from, to, place, Precision::full, &fast, nullptr, full_rise, full_set);
}

const Sky& linked_sky() {
  static constexpr Sky sky{delta_t,       sun_longitude,   moon_elongation, sun_reaches,
                           new_moon_near, new_moon_before, sun_rise_and_set};
  return sky;
}

}  // namespace mekuri
