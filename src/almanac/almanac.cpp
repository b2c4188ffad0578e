#include "almanac/almanac.h"

#include <initializer_list>

#include "almanac/sky.h"

namespace mekuri {

namespace {

using namespace std::chrono;

// Julian day of 1970-01-01 00:00 UTC, and JST's lead on UTC.
constexpr double unix_epoch_jd = 2440587.5;
constexpr double jst_lead = 9.0 / 24;

// Whole-number steps without the maths library: the rules of the page need
// no other, and a run that does not show the page loads no more than it did
// (the astronomy, which does need it, is loaded only when asked). Every
// value here is far inside a long long's range.
double floor_of(double x) {
  const double t = static_cast<double>(static_cast<long long>(x));
  return t > x ? t - 1 : t;
}
double ceil_of(double x) { return -floor_of(-x); }
long long nearest(double x) { return static_cast<long long>(floor_of(x + 0.5)); }
double absolute(double x) { return x < 0 ? -x : x; }

// The instant a JST day begins.
double jst_midnight(sys_days d) {
  return static_cast<double>(d.time_since_epoch().count()) + unix_epoch_jd - jst_lead;
}

// The JST day an instant falls on.
sys_days jst_day(double jd_ut) {
  return sys_days{days{static_cast<int>(floor_of(jd_ut - unix_epoch_jd + jst_lead))}};
}

double wrap_degrees(double d) {
  d -= 360 * floor_of(d / 360);
  return d >= 360 ? d - 360 : d;
}

// The fast theory's error stays below 36″ for the Sun (it takes fifteen
// minutes to cover that) and 10″ for the Moon on the Sun (well under a
// minute). Closer to a midnight or a degree that matters than this, the
// full series decides.
constexpr double close_to_midnight = 25.0 / 1440;
constexpr double close_in_degrees = 0.012;  // 43″

bool near_midnight(double jd_ut) {
  const double local = jd_ut - unix_epoch_jd + jst_lead;
  return absolute(local - static_cast<double>(nearest(local))) < close_to_midnight;
}

bool near_degrees(double longitude, double degrees) {
  const double d = wrap_degrees(longitude - degrees);
  return d < close_in_degrees || 360 - d < close_in_degrees;
}

// The longitude at each JST midnight, asked once a day at most, from the
// full series only where a degree that matters is within the fast one's
// error.
class SunAtMidnight {
 public:
  explicit SunAtMidnight(const Sky& sky) : sky_(sky) {}
  double fast(sys_days d) { return at(d).fast; }
  double full(sys_days d) {
    Entry& e = at(d);
    if (!e.full) e.full = sky_.sun_longitude(jst_midnight(d), Precision::full);
    return *e.full;
  }
  // The longitude at the start of the JST day `d` as it decides whether the
  // Sun has passed any of `degrees` by then: the full series where one of
  // them is within the fast theory's error. Every question of a term's day
  // (the day's term, the solar month, the seasonal days) goes through here,
  // so they cannot disagree about an instant.
  double deciding(sys_days d, std::initializer_list<double> degrees) {
    const double quick = fast(d);
    for (double x : degrees) {
      if (near_degrees(quick, x)) return full(d);
    }
    return quick;
  }
  // Whether the Sun reaches `degrees` from the start of one JST day to the
  // start of another (less than a year later).
  bool reaches(sys_days from, sys_days to, double degrees) {
    const double start = deciding(from, {degrees}), end = deciding(to, {degrees});
    return wrap_degrees(degrees - start) < wrap_degrees(end - start);
  }
  bool reaches(sys_days d, double degrees) { return reaches(d, d + days{1}, degrees); }
  // Whether a multiple of `step` degrees falls between the two.
  bool reaches_multiple(sys_days from, sys_days to, int step) {
    const double next = ceil_of(fast(from) / step) * step;
    return reaches(from, to, next) || reaches(from, to, next - step);
  }
  // The multiple of `step` degrees the Sun reaches in the JST day, if any.
  std::optional<int> reached(sys_days d, int step) {
    const double start = fast(d);
    const double next = ceil_of(start / step) * step;
    if (reaches(d, next)) return static_cast<int>(next) % 360;
    // Just past a multiple at the start by the fast theory, but maybe not.
    const double previous = next - step;
    if (near_degrees(start, previous) && reaches(d, previous)) {
      return (static_cast<int>(previous) % 360 + 360) % 360;
    }
    return std::nullopt;
  }

 private:
  struct Entry {
    sys_days day;
    double fast;
    std::optional<double> full;
  };
  Entry& at(sys_days d) {
    for (Entry& e : seen_) {
      if (e.day == d) return e;
    }
    seen_.push_back({d, sky_.sun_longitude(jst_midnight(d), Precision::fast), std::nullopt});
    return seen_.back();
  }
  const Sky& sky_;
  std::vector<Entry> seen_;
};

// A new moon found by the fast theory, settled by the full series when it
// lies close to a midnight.
double settled_new_moon(const Sky& sky, double t) {
  return near_midnight(t) ? sky.new_moon_near(t, Precision::full) : t;
}

constexpr double synodic_month = 29.530589;
// Shorter than any lunation: a new moon less than this before an instant is
// the last one before it.
constexpr double shortest_month = 29.2;
// The mean new moon of 2000-01-06 (Universal Time), to count mean months
// from: a true one lies less than a day from its mean.
constexpr double mean_new_moon = 2451550.0969;

// The new moon that begins the lunar month holding `d` (its JST day is the
// month's first): `known`, a new moon, when that is less than a month before
// the day's end, else searched from the mean month's, which takes three of the
// Moon's evaluations.
double month_start_from(const Sky& sky, std::optional<double> known, sys_days d) {
  const double end = jst_midnight(d + days{1});
  if (known && *known < end && end - *known < shortest_month) return *known;
  const double months = floor_of((end - mean_new_moon) / synodic_month);
  double t = settled_new_moon(
      sky, sky.new_moon_near(mean_new_moon + months * synodic_month, Precision::fast));
  if (t >= end) return settled_new_moon(sky, sky.new_moon_near(t - synodic_month, Precision::fast));
  if (end - t >= shortest_month) {
    const double next =
        settled_new_moon(sky, sky.new_moon_near(t + synodic_month, Precision::fast));
    if (next < end) t = next;
  }
  return t;
}

double month_start_instant(const Sky& sky, sys_days d) {
  return month_start_from(sky, std::nullopt, d);
}

// The new moon that begins the month holding the winter solstice of `year`:
// `known` itself when that month is the day's.
double winter_month_start(const Sky& sky, int year, double known) {
  return month_start_from(sky, known, solar_term_day(sky, year, 270));
}

constexpr std::string_view stems[10] = {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
constexpr std::string_view branches[12] = {"子", "丑", "寅", "卯", "辰", "巳",
                                           "午", "未", "申", "酉", "戌", "亥"};

// By the degree of the Sun's longitude / 15, from 春分 at 0°.
constexpr std::string_view term_names[24] = {
    "春分", "清明", "穀雨", "立夏", "小満", "芒種", "夏至", "小暑", "大暑", "立秋", "処暑", "白露",
    "秋分", "寒露", "霜降", "立冬", "小雪", "大雪", "冬至", "小寒", "大寒", "立春", "雨水", "啓蟄"};

constexpr std::string_view rokuyo_names[6] = {"大安", "赤口", "先勝", "友引", "先負", "仏滅"};

// The two branches of the 一粒万倍日 in each solar month (1: from 立春).
constexpr int multiplying_branches[12][2] = {{1, 6}, {9, 2}, {0, 3}, {3, 4},  {5, 6},  {9, 6},
                                             {0, 7}, {3, 8}, {9, 6}, {9, 10}, {11, 0}, {3, 0}};

// The sexagenary day of 天赦日 in each season of three solar months.
constexpr int pardon_days[4] = {14, 30, 44, 0};  // 戊寅, 甲午, 戊申, 甲子

}  // namespace

namespace {

double solar_term_guess(int year, double degrees) {
  // The Sun is at 0° about 20 March (day 79) and moves a degree a day; from
  // 280° on, the term falls early in the year.
  const double from_spring =
      wrap_degrees(degrees) >= 280 ? wrap_degrees(degrees) - 360 : wrap_degrees(degrees);
  const double guess_day = 79 + from_spring / 0.9856;
  const double start =
      static_cast<double>(
          sys_days{std::chrono::year{year} / January / 1}.time_since_epoch().count()) +
      unix_epoch_jd;
  return start + guess_day;
}

}  // namespace

sys_days solar_term_day(const Sky& sky, int year, double degrees) {
  const double t = sky.sun_reaches(degrees, solar_term_guess(year, degrees), Precision::fast);
  if (!near_midnight(t)) return jst_day(t);
  // Which side of the midnight the term falls on is the full series'
  // longitude at that midnight, the one the page of either day asks.
  const sys_days after = jst_day(t + close_to_midnight);
  const double past =
      wrap_degrees(sky.sun_longitude(jst_midnight(after), Precision::full) - degrees);
  return past < 180 ? after - days{1} : after;
}

double solar_term_instant(const Sky& sky, int year, double degrees) {
  return (sky.sun_reaches(degrees, solar_term_guess(year, degrees), Precision::full) -
          unix_epoch_jd) *
         86400;
}

namespace {

// The lunisolar date of `day`, whose month begins with the new moon at
// `new_moon`.
LunarDate lunar_date_from(const Sky& sky, sys_days day, double new_moon) {
  const int year = static_cast<int>(year_month_day{day}.year());
  const sys_days start = jst_day(new_moon);
  // The 11th months before and after: the months that hold the winter
  // solstice. The later one matters only to a day past the earlier's month,
  // which may follow a leap month.
  double first_moon = winter_month_start(sky, year, new_moon);
  std::optional<double> last_moon;
  if (start >= jst_day(first_moon)) {
    if (start != jst_day(first_moon)) last_moon = winter_month_start(sky, year + 1, new_moon);
  } else {
    last_moon = first_moon;
    first_moon = winter_month_start(sky, year - 1, new_moon);
  }
  const sys_days first = jst_day(first_moon);
  auto months_between = [](sys_days a, sys_days b) {
    return static_cast<int>(nearest(static_cast<double>((b - a).count()) / 29.530589));
  };
  const int index = months_between(first, start);
  // Twelve months between two 11th months: no leap month. Thirteen: the
  // first that holds no principal term (a multiple of 30°) is the leap
  // one; only those up to this day's month need looking at.
  int leap = 0;
  if (last_moon && months_between(first, jst_day(*last_moon)) == 13) {
    SunAtMidnight sun(sky);
    // Which months hold a principal term depends on the days they start on
    // only where a term falls near one. A true new moon lies within 0.59
    // days of its mean from 1900 to 2100, on the day before or after at
    // most: a month starts on its mean new moon's day unless a principal
    // term falls within two days of that, where the new moon itself is
    // searched. Most months of the year need no evaluation of the Moon.
    const long long mean_months = nearest((first_moon - mean_new_moon) / synodic_month);
    auto month_start_day = [&](int i) {
      const double mean = mean_new_moon + static_cast<double>(mean_months + i) * synodic_month;
      const sys_days d = jst_day(mean);
      if (!sun.reaches_multiple(d - days{2}, d + days{2}, 30)) return d;
      return jst_day(settled_new_moon(sky, sky.new_moon_near(mean, Precision::fast)));
    };
    sys_days from = month_start_day(1);
    for (int i = 1; i <= index && leap == 0; ++i) {
      const sys_days to = month_start_day(i + 1);
      if (!sun.reaches_multiple(from, to, 30)) leap = i;
      from = to;
    }
  }
  LunarDate out;
  const int counted = leap != 0 && index >= leap ? index - 1 : index;
  out.month = (10 + counted) % 12 + 1;
  out.leap = leap != 0 && index == leap;
  out.day = static_cast<int>((day - start).count()) + 1;
  const year_month_day ymd{day};
  out.year = year - (out.month >= 11 && static_cast<unsigned>(ymd.month()) <= 6 ? 1 : 0);
  return out;
}

}  // namespace

LunarDate lunar_date(const Sky& sky, sys_days day) {
  return lunar_date_from(sky, day, month_start_instant(sky, day));
}

int sexagenary_of_day(sys_days day) {
  // 2024-01-01 was 甲子.
  const auto since = (day - sys_days{std::chrono::year{2024} / January / 1}).count();
  return static_cast<int>(((since % 60) + 60) % 60);
}

int sexagenary_of_year(int year) { return ((year - 4) % 60 + 60) % 60; }

std::string sexagenary_name(int index) {
  return std::string(stems[index % 10]) + std::string(branches[index % 12]);
}

EraYear era_year(sys_days day) {
  // From the day each began in the Gregorian calendar; 明治 counts its
  // years from 1868, before the calendar changed.
  struct Era {
    sys_days from;
    int first_year;
    std::string_view name;
  };
  static constexpr Era eras[] = {
      {sys_days{std::chrono::year{2019} / May / 1}, 2019, "令和"},
      {sys_days{std::chrono::year{1989} / January / 8}, 1989, "平成"},
      {sys_days{std::chrono::year{1926} / December / 25}, 1926, "昭和"},
      {sys_days{std::chrono::year{1912} / July / 30}, 1912, "大正"},
      {sys_days{std::chrono::year{1873} / January / 1}, 1868, "明治"},
  };
  for (const Era& e : eras) {
    if (day >= e.from) {
      return {e.name, static_cast<int>(year_month_day{day}.year()) - e.first_year + 1};
    }
  }
  return {};
}

const LocalTime& japan_time() {
  class Japan final : public LocalTime {
   public:
    long utc_offset_of(long long) const override { return 9 * 3600; }
    long long instant_of(const DayRecord& local) const override {
      return wall_seconds(local) - 9 * 3600;
    }
    std::string name() const override { return "Asia/Tokyo"; }
  };
  static const Japan japan;
  return japan;
}

AlmanacDay almanac_for(const Sky& sky, const DayRecord& now, const GeoPlace& place,
                       const LocalTime& local) {
  const sys_days day = to_sys_days(now);
  AlmanacDay out;
  out.place = place;
  out.era = era_year(day);
  out.year_eto = sexagenary_name(sexagenary_of_year(now.year));
  const int eto = sexagenary_of_day(day);
  out.day_eto = sexagenary_name(eto);
  const double new_moon = month_start_instant(sky, day);
  out.lunar = lunar_date_from(sky, day, new_moon);
  out.rokuyo = rokuyo_names[(out.lunar.month + out.lunar.day) % 6];

  SunAtMidnight sun(sky);
  const sys_days next = day + days{1};
  if (const std::optional<int> term = sun.reached(day, 15)) out.sekki = term_names[*term / 15];

  // Seasonal days, in the order of the year.
  if (sun.reached(next, 15) == 315) out.zassetsu.push_back("節分");
  if (now.month == 3 || now.month == 9) {
    const int equinox = now.month == 3 ? 0 : 180;
    if (sun.reached(day + days{3}, 15) == equinox) out.zassetsu.push_back("彼岸入り");
    if (sun.reached(day - days{3}, 15) == equinox) out.zassetsu.push_back("彼岸明け");
  }
  static constexpr std::pair<double, std::string_view> by_longitude[] = {
      {27, "土用の入り"},  {80, "入梅"},        {100, "半夏生"},
      {117, "土用の入り"}, {207, "土用の入り"}, {297, "土用の入り"},
  };
  for (const auto& [degrees, name] : by_longitude) {
    if (sun.reaches(day, degrees)) out.zassetsu.push_back(name);
  }
  if (now.month == 4 || now.month == 5 || now.month == 8 || now.month == 9) {
    const auto after_spring = (day - solar_term_day(sky, now.year, 315)).count();
    if (after_spring == 87) out.zassetsu.push_back("八十八夜");
    if (after_spring == 209) out.zassetsu.push_back("二百十日");
    if (after_spring == 219) out.zassetsu.push_back("二百二十日");
  }

  // Lucky days by the solar month, which begins on the day of its term: the
  // last term passed by the end of the day, by the same decision as the
  // day's term, at the month's start and at its end alike.
  const double past_start = wrap_degrees(sun.fast(next) - 315);
  const double month_from = 315 + 30 * floor_of(past_start / 30);
  const int solar_month = out.solar_month =
      static_cast<int>(wrap_degrees(sun.deciding(next, {month_from, month_from + 30}) - 315) / 30) +
      1;
  const int branch = eto % 12;
  if (eto == pardon_days[(solar_month - 1) / 3]) out.kichijitsu.push_back("天赦日");
  const int* lucky = multiplying_branches[solar_month - 1];
  if (branch == lucky[0] || branch == lucky[1]) out.kichijitsu.push_back("一粒万倍日");
  if (branch == 2) out.kichijitsu.push_back("寅の日");
  if (branch == 5) out.kichijitsu.push_back("巳の日");
  if (eto == 5) out.kichijitsu.push_back("己巳の日");

  // From the new moon that began the month, unless it comes later on this
  // very day: then from the one before.
  const double at = jst_midnight(day) + (now.hour * 60 + now.minute) / 1440.0;
  const double last_new_moon =
      new_moon <= at ? new_moon
                     : settled_new_moon(sky, sky.new_moon_near(new_moon - 29.53, Precision::fast));
  out.moon_age = static_cast<double>(nearest((at - last_new_moon) * 10)) / 10;

  // The Sun's events of the run's own civil day, on its own clock.
  const DayRecord midnight = make_day(now.year, now.month, now.day, 0, 0);
  const long long begins = local.instant_of(midnight);
  const long long ends = local.instant_of(next_day(midnight));
  const double from = static_cast<double>(begins) / 86400 + unix_epoch_jd;
  const double to = static_cast<double>(ends) / 86400 + unix_epoch_jd;
  // Minutes after midnight as the local clock shows them.
  auto clock_minutes = [&](double t) {
    const auto seconds = static_cast<long long>(floor_of((t - unix_epoch_jd) * 86400));
    const double within = (t - unix_epoch_jd) * 86400 - static_cast<double>(seconds);
    return (static_cast<double>(seconds + local.utc_offset_of(seconds) - wall_seconds(midnight)) +
            within) /
           60;
  };
  // The fast theory moves an instant by a few seconds at most (the sky
  // says how far for each): where twice that could change the minute it
  // rounds to, the full series decides that event (the other keeps its
  // minute either way).
  SunEvents events = sky.sun_rise_and_set(from, to, place, Precision::fast, Precision::fast);
  auto undecided = [&](const std::optional<double>& t, double within) {
    if (!t) return false;
    const double minutes = clock_minutes(*t);
    return absolute(minutes - floor_of(minutes) - 0.5) < 2 * within / 60;
  };
  const bool rise_open = undecided(events.rise, events.rise_within);
  const bool set_open = undecided(events.set, events.set_within);
  if (rise_open || set_open) {
    events = sky.sun_rise_and_set(from, to, place, rise_open ? Precision::full : Precision::fast,
                                  set_open ? Precision::full : Precision::fast);
  }
  auto minutes = [&](const std::optional<double>& t) -> std::optional<int> {
    if (!t) return std::nullopt;
    return static_cast<int>(nearest(clock_minutes(*t)));
  };
  out.sunrise_minutes = minutes(events.rise);
  out.sunset_minutes = minutes(events.set);
  out.sun_zone = local.name();
  if (out.sun_zone.empty()) {
    // A zone without a name is told by its offset at the day's noon.
    const long offset = local.utc_offset_of((begins + ends) / 2);
    const long size = offset < 0 ? -offset : offset;
    out.sun_zone = std::string("UTC") + (offset < 0 ? '-' : '+');
    out.sun_zone += static_cast<char>('0' + size / 36000);
    out.sun_zone += static_cast<char>('0' + size / 3600 % 10);
    out.sun_zone += ':';
    out.sun_zone += static_cast<char>('0' + size / 600 % 6);
    out.sun_zone += static_cast<char>('0' + size / 60 % 10);
  }
  return out;
}

}  // namespace mekuri
