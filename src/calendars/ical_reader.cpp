// The iCalendar library's side of reading a calendar: everything here turns
// what it parses into the plain values of calendar.h.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <tuple>

#include "calendars/calendar.h"
#include "calendars/ical_library.h"
#include "calendars/ical_text.h"
#include "console/numbers.h"

namespace mekuri {

namespace {

// Instances one event may make while the days asked are looked for: a rule
// that would make more (every second, say) is cut there and told about.
constexpr int most_steps = 20000;
// Instances of one event on the days asked: a digest is no minute plan.
constexpr std::size_t most_shown = 100;
constexpr long long day_seconds = 24 * 60 * 60;

bool before(const DayRecord& a, const DayRecord& b) {
  return std::tie(a.year, a.month, a.day, a.hour, a.minute) <
         std::tie(b.year, b.month, b.day, b.hour, b.minute);
}

// A parse of the library, freed with it.
struct ComponentDeleter {
  const IcalLibrary* ical;
  void operator()(icalcomponent* c) const { ical->icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// Changes of offset that one VTIMEZONE may make the library compute: it
// works out every change from each observance's start (1601 in the files
// of Exchange) to some years ahead, and real zones make a few thousand.
constexpr long long most_zone_changes = 100000;

// The zones a file names: its own VTIMEZONEs first, then the system's. A
// VTIMEZONE is parsed when an event first names it, once for every file that
// holds the same text (a synced folder repeats it in each event's file).
class Zones {
 public:
  explicit Zones(const IcalLibrary& ical) : ical_(ical) {}
  ~Zones() {
    for (auto& [text, zone] : parsed_) {
      if (zone.zone != nullptr) ical_.icaltimezone_free(zone.zone, 1);
    }
  }
  Zones(const Zones&) = delete;
  Zones& operator=(const Zones&) = delete;

  // The VTIMEZONE texts of the file about to be read.
  void use(const std::map<std::string, std::string>* texts) {
    texts_ = texts;
    by_name_.clear();
  }

  // Null for a name that names no zone. A VTIMEZONE that holds no
  // observance (as Exchange writes some) or one too costly to expand is
  // read as the zone its name names, the latter with a problem told.
  icaltimezone* find(const std::string& tzid, std::size_t line, CalendarReading& out) {
    if (const auto known = by_name_.find(tzid); known != by_name_.end()) return known->second;
    icaltimezone* zone = nullptr;
    if (const auto text = texts_->find(tzid); text != texts_->end()) {
      const Parsed& parsed = parse(text->second);
      zone = parsed.zone;
      if (parsed.too_costly) {
        out.problems.push_back({line, "VTIMEZONE " + tzid +
                                          " の切り替わりが年に一度より細かいから、"
                                          "使わずに名前の時間帯で読むわ。"});
      }
    }
    if (zone == nullptr) zone = named(tzid);
    by_name_[tzid] = zone;
    return zone;
  }

 private:
  struct Parsed {
    icaltimezone* zone = nullptr;
    bool too_costly = false;
  };

  // The system's zone (which the library keeps) for a name as clients
  // write it: the zone database's own, with a stray colon or spaces around
  // it, a Windows name as CLDR maps it, or a globally unique name (a '/'
  // first, as Evolution and Thunderbird write them) whose tail is one.
  icaltimezone* named(std::string_view name) const {
    if (icaltimezone* zone = builtin(name)) return zone;
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.remove_suffix(1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    if (name.empty()) return nullptr;
    if (icaltimezone* zone = builtin(name)) return zone;
    if (icaltimezone* zone = windows_zone(name)) return zone;
    if (name.front() == '/') {
      for (std::size_t slash = name.find('/', 1); slash != std::string_view::npos;
           slash = name.find('/', slash + 1)) {
        if (icaltimezone* zone = builtin(name.substr(slash + 1))) return zone;
      }
    }
    return nullptr;
  }

  icaltimezone* builtin(std::string_view name) const {
    if (name.empty() || name.size() > 200) return nullptr;
    return ical_.icaltimezone_get_builtin_timezone(std::string(name).c_str());
  }

  icaltimezone* windows_zone(std::string_view name) const {
    if (ical_.ucal_getTimeZoneIDForWindowsID == nullptr || name.size() > 100) return nullptr;
    std::u16string windows;
    for (const char c : name) {
      if (static_cast<unsigned char>(c) >= 0x80) return nullptr;  // Windows names are ASCII
      windows += static_cast<char16_t>(c);
    }
    char16_t id[100];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ical_.ucal_getTimeZoneIDForWindowsID(
        windows.data(), static_cast<int32_t>(windows.size()), nullptr, id, 100, &status);
    if (U_FAILURE(status) || length <= 0 || length >= 100) return nullptr;
    std::string zone_id;
    for (int32_t i = 0; i < length; ++i) zone_id += static_cast<char>(id[i]);
    return builtin(zone_id);
  }

  // About how many changes the observances' rules make: refused (too
  // costly) is a rule more often than yearly, one by the hour, minute,
  // second, day of the year or week, or all of them past the bound.
  bool too_costly(icalcomponent* vtimezone) const {
    // The observances first: reading a time restarts the walk of them.
    std::vector<icalcomponent*> observances;
    for (const icalcomponent_kind kind : {ICAL_XSTANDARD_COMPONENT, ICAL_XDAYLIGHT_COMPONENT}) {
      for (icalcomponent* o = ical_.icalcomponent_get_first_component(vtimezone, kind);
           o != nullptr; o = ical_.icalcomponent_get_next_component(vtimezone, kind)) {
        observances.push_back(o);
      }
    }
    long long changes = 0;
    for (icalcomponent* o : observances) {
      icalproperty* start = ical_.icalcomponent_get_first_property(o, ICAL_DTSTART_PROPERTY);
      const int first = start != nullptr ? ical_.icalproperty_get_dtstart(start).year : 1601;
      std::vector<icalproperty*> rules;
      for (icalproperty* p = ical_.icalcomponent_get_first_property(o, ICAL_RRULE_PROPERTY);
           p != nullptr; p = ical_.icalcomponent_get_next_property(o, ICAL_RRULE_PROPERTY)) {
        rules.push_back(p);
      }
      {
        for (icalproperty* p : rules) {
          const icalrecurrencetype rule = ical_.icalproperty_get_rrule(p);
          auto listed = [](const short* by, int size) {
            int n = 0;
            while (n < size && by[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
            return n;
          };
          if (rule.freq != ICAL_YEARLY_RECURRENCE ||
              listed(rule.by_second, ICAL_BY_SECOND_SIZE) != 0 ||
              listed(rule.by_minute, ICAL_BY_MINUTE_SIZE) != 0 ||
              listed(rule.by_hour, ICAL_BY_HOUR_SIZE) != 0 ||
              listed(rule.by_year_day, ICAL_BY_YEARDAY_SIZE) != 0 ||
              listed(rule.by_week_no, ICAL_BY_WEEKNO_SIZE) != 0) {
            return true;
          }
          // A weekday a month comes up to five times.
          const long long a_year = std::min<long long>(
              366, std::max(1, listed(rule.by_month, ICAL_BY_MONTH_SIZE)) *
                       std::max(1, listed(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE)) *
                       std::max(1, 5 * listed(rule.by_day, ICAL_BY_DAY_SIZE)));
          const int last = ical_.icaltime_is_null_time(rule.until) ? 2100 : rule.until.year;
          long long years = std::max(1, last - first + 1);
          years = (years + rule.interval - 1) / std::max<short>(rule.interval, 1);
          changes +=
              rule.count > 0 ? std::min<long long>(rule.count, years * a_year) : years * a_year;
          if (changes > most_zone_changes) return true;
        }
      }
    }
    return false;
  }

  const Parsed& parse(std::string_view text) {
    const auto [at, added] = parsed_.try_emplace(std::string(text));
    if (!added) return at->second;
    if (icalcomponent* c = ical_.icalparser_parse_string(at->first.c_str())) {
      const bool observed =
          ical_.icalcomponent_get_first_component(c, ICAL_XSTANDARD_COMPONENT) != nullptr ||
          ical_.icalcomponent_get_first_component(c, ICAL_XDAYLIGHT_COMPONENT) != nullptr;
      at->second.too_costly = observed && too_costly(c);
      if (!observed || at->second.too_costly) {
        ical_.icalcomponent_free(c);
        return at->second;
      }
      icaltimezone* zone = ical_.icaltimezone_new();
      if (ical_.icaltimezone_set_component(zone, c) != 0) {
        at->second.zone = zone;
      } else {
        ical_.icaltimezone_free(zone, 1);
        ical_.icalcomponent_free(c);
      }
    }
    return at->second;
  }

  const IcalLibrary& ical_;
  const std::map<std::string, std::string>* texts_ = nullptr;
  std::map<std::string, icaltimezone*> by_name_;
  std::map<std::string, Parsed> parsed_;
};

// An instance given by the event itself (DTSTART, or an RDATE), with its
// length in seconds: an RDATE period's own, else the event's.
struct GivenStart {
  icaltimetype start{};
  long long length = 0;
};

// One event as parsed, before its instances are found.
struct ParsedEvent {
  std::string uid;
  std::string text;
  bool important = false;
  bool cancelled = false;
  std::size_t line = 0;
  icaltimetype start{};
  // Seconds, for an all-day event too (whole days then); an instance that
  // is a date lasts the days this reaches into, at least one.
  long long length = 0;
  std::vector<icalrecurrencetype> rules;
  std::vector<GivenStart> extra_starts;  // RDATE
  std::vector<icaltimetype> excluded;    // EXDATE
  bool has_recurrence_id = false;
  icaltimetype recurrence_id{};
  bool this_and_future = false;  // RANGE=THISANDFUTURE
  std::vector<EventAlarm> alarms;
};

// The overrides of one series (by UID): those of one instance, and those
// of an instance and every later one, in order of the instance.
struct Overrides {
  std::vector<const ParsedEvent*> single;
  std::vector<const ParsedEvent*> onward;
};

// The part of a series one event shows: the instances of `series` from the
// instance `from` (none: its first) to before `until` (none: its last),
// moved by `shift` seconds and shown as `looks` (text, length, importance).
struct Piece {
  const ParsedEvent* series = nullptr;
  const ParsedEvent* looks = nullptr;
  const icaltimetype* from = nullptr;
  const icaltimetype* until = nullptr;
  long long shift = 0;
};

class IcalReader : public CalendarReader {
  friend class mekuri::LoadingReader;

 public:
  explicit IcalReader(const IcalLibrary& ical) : ical_(ical) {}
  CalendarReading read(std::string_view ics, const Zone& zone, const DayRecord& first, int days,
                       bool with_next, bool every_event) override;

 private:
  // A time as the library compares it: zoned times in calendar seconds,
  // floating times and dates as if they were UTC.
  std::time_t key(const icaltimetype& t) const {
    return ical_.icaltime_as_timet_with_zone(t, t.zone);
  }
  bool floating(const icaltimetype& t) const { return t.zone == nullptr; }
  // The order of an instance named by `a` (a RECURRENCE-ID, an EXDATE) and
  // one that is `b`: by the day as written where either is a date (Exchange
  // names an all-day instance by a midnight in its zone), else by instant.
  int order(const icaltimetype& a, const icaltimetype& b) const {
    if (a.is_date || b.is_date) {
      const auto da = std::tie(a.year, a.month, a.day), db = std::tie(b.year, b.month, b.day);
      return da < db ? -1 : da > db ? 1 : 0;
    }
    const std::time_t ka = key(a), kb = key(b);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
  }
  EventInstance instance_at(const icaltimetype& start, long long shift, long long length,
                            const Zone& zone) const;
  std::optional<icaltimetype> time_of(icalproperty* p, icaltimetype (*get)(const icalproperty*),
                                      Zones& zones, std::size_t line, CalendarReading& out) const;
  // Seconds from `start` to the end `p` gives; nothing when it cannot be read.
  std::optional<long long> length_to(icalproperty* p, icaltimetype (*get)(const icalproperty*),
                                     const icaltimetype& start, Zones& zones, std::size_t line,
                                     CalendarReading& out) const;
  bool tells_a_problem(icalproperty* error) const;
  void parse_event(std::string_view block, const EventBlock& where, Zones& zones,
                   std::vector<ParsedEvent>& events, CalendarReading& out) const;
  // What the scanner kept of a file, its problems already in `out`.
  // Several files may be read at once, on several threads: each reading
  // takes zones of its own (the library keeps its built-in ones behind a
  // lock of its own).
  void read_text(const CalendarText& text, CalendarReading& out, const Zone& zone,
                 const DayRecord& day_one, const DayRecord& end, bool with_next) const;
  void find_instances(const Piece& piece, const Overrides& overrides, const Zone& zone,
                      const DayRecord& first, const DayRecord& end, bool with_next,
                      CalendarReading& out) const;

  // Zones that no reading holds, each with the VTIMEZONEs it has parsed:
  // as many as files were ever read at once.
  std::unique_ptr<Zones> take_zones() const;
  void give_back(std::unique_ptr<Zones> zones) const;

  const IcalLibrary& ical_;
  mutable std::mutex zones_lock_;
  mutable std::vector<std::unique_ptr<Zones>> free_zones_;
};

std::unique_ptr<Zones> IcalReader::take_zones() const {
  {
    const std::lock_guard<std::mutex> hold(zones_lock_);
    if (!free_zones_.empty()) {
      std::unique_ptr<Zones> zones = std::move(free_zones_.back());
      free_zones_.pop_back();
      return zones;
    }
  }
  return std::make_unique<Zones>(ical_);
}

void IcalReader::give_back(std::unique_ptr<Zones> zones) const {
  const std::lock_guard<std::mutex> hold(zones_lock_);
  free_zones_.push_back(std::move(zones));
}

EventInstance IcalReader::instance_at(const icaltimetype& start, long long shift, long long length,
                                      const Zone& zone) const {
  EventInstance at;
  if (start.is_date) {
    at.all_day = true;
    at.start = add_days(make_day(start.year, start.month, start.day), shift / day_seconds);
    at.end = add_days(at.start, std::max<long long>((length + day_seconds - 1) / day_seconds, 1));
    return at;
  }
  if (floating(start)) {
    const long long wall =
        wall_seconds(make_day(start.year, start.month, start.day, start.hour, start.minute)) +
        shift;
    at.start = from_wall_seconds(wall);
    at.end = from_wall_seconds(wall + length);
    return at;
  }
  const long long t = key(start) + shift;
  at.start = zone.local_time(t);
  at.end = zone.local_time(t + length);
  return at;
}

// A date or time property with its TZID resolved; nothing when it cannot be
// read, with the problem told.
std::optional<icaltimetype> IcalReader::time_of(icalproperty* p,
                                                icaltimetype (*get)(const icalproperty*),
                                                Zones& zones, std::size_t line,
                                                CalendarReading& out) const {
  icaltimetype t = get(p);
  if (ical_.icaltime_is_null_time(t) || !ical_.icaltime_is_valid_time(t)) return std::nullopt;
  if (icalparameter* tzid = ical_.icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER)) {
    const char* name = ical_.icalparameter_get_tzid(tzid);
    icaltimezone* zone = name ? zones.find(name, line, out) : nullptr;
    if (zone == nullptr) {
      out.problems.push_back(
          {line, std::string("TZID ") + (name ? name : "") +
                     " はどこにもない時間帯だから、この時刻は手元の時間で読むわ。"});
    }
    t.zone = zone;
  }
  return t;
}

std::optional<long long> IcalReader::length_to(icalproperty* p,
                                               icaltimetype (*get)(const icalproperty*),
                                               const icaltimetype& start, Zones& zones,
                                               std::size_t line, CalendarReading& out) const {
  std::optional<icaltimetype> end = time_of(p, get, zones, line, out);
  if (!end) return std::nullopt;
  return static_cast<long long>(key(*end)) - static_cast<long long>(key(start));
}

// Whether a line the library could not read is a problem: an empty text
// (an empty LOCATION, as Google writes in most events) is a text, whose
// property the library drops, and that is all its absence would be.
bool IcalReader::tells_a_problem(icalproperty* error) const {
  const char* why = ical_.icalproperty_get_xlicerror(error);
  if (why == nullptr) return true;
  constexpr std::string_view no_value = "No value for ";
  const std::string_view text(why);
  if (text.substr(0, no_value.size()) != no_value) return true;
  const std::string_view rest = text.substr(no_value.size());
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos) return true;
  const icalproperty_kind kind =
      ical_.icalproperty_string_to_kind(std::string(rest.substr(0, space)).c_str());
  return kind == ICAL_NO_PROPERTY || ical_.icalproperty_kind_to_value_kind(kind) != ICAL_TEXT_VALUE;
}

void IcalReader::parse_event(std::string_view block, const EventBlock& where, Zones& zones,
                             std::vector<ParsedEvent>& events, CalendarReading& out) const {
  const std::string text(block);
  Component c(ical_.icalparser_parse_string(text.c_str()), ComponentDeleter{&ical_});
  if (!c || ical_.icalcomponent_isa(c.get()) != ICAL_VEVENT_COMPONENT) {
    out.problems.push_back({where.line, "この予定 (VEVENT) は読めなかったわ。"});
    return;
  }
  ParsedEvent e;
  e.line = where.line;
  for (icalproperty* p = ical_.icalcomponent_get_first_property(c.get(), ICAL_XLICERROR_PROPERTY);
       p != nullptr; p = ical_.icalcomponent_get_next_property(c.get(), ICAL_XLICERROR_PROPERTY)) {
    if (!tells_a_problem(p)) continue;
    const char* why = ical_.icalproperty_get_xlicerror(p);
    out.problems.push_back({where.line, std::string("読めない行があったわ: ") + (why ? why : "")});
  }
  icalproperty* dtstart = ical_.icalcomponent_get_first_property(c.get(), ICAL_DTSTART_PROPERTY);
  std::optional<icaltimetype> start;
  if (dtstart != nullptr) {
    start = time_of(dtstart, ical_.icalproperty_get_dtstart, zones, where.start_line, out);
  }
  if (!start) {
    out.problems.push_back({where.start_line ? where.start_line : where.line,
                            "DTSTART が読めないから、この予定は出さないわ。"});
    return;
  }
  e.start = *start;
  const long long no_end = e.start.is_date ? day_seconds : 0;
  e.length = no_end;
  if (icalproperty* p = ical_.icalcomponent_get_first_property(c.get(), ICAL_DTEND_PROPERTY)) {
    e.length = length_to(p, ical_.icalproperty_get_dtend, e.start, zones, where.line, out)
                   .value_or(no_end);
  } else if (icalproperty* d =
                 ical_.icalcomponent_get_first_property(c.get(), ICAL_DURATION_PROPERTY)) {
    e.length = ical_.icaldurationtype_as_int(ical_.icalproperty_get_duration(d));
  }
  if (e.length < 0) {
    out.problems.push_back({where.line, "終わりが始まりより前だから、始まりだけにするわ。"});
    e.length = no_end;
  }
  for (icalproperty* p = ical_.icalcomponent_get_first_property(c.get(), ICAL_RRULE_PROPERTY);
       p != nullptr; p = ical_.icalcomponent_get_next_property(c.get(), ICAL_RRULE_PROPERTY)) {
    const icalrecurrencetype rule = ical_.icalproperty_get_rrule(p);
    if (rule.freq == ICAL_NO_RECURRENCE) {
      out.problems.push_back({where.rule_line ? where.rule_line : where.line,
                              "RRULE が読めないから、最初の一回だけにするわ。"});
      continue;
    }
    e.rules.push_back(rule);
  }
  for (icalproperty* p = ical_.icalcomponent_get_first_property(c.get(), ICAL_RDATE_PROPERTY);
       p != nullptr; p = ical_.icalcomponent_get_next_property(c.get(), ICAL_RDATE_PROPERTY)) {
    const icaldatetimeperiodtype rdate = ical_.icalproperty_get_rdate(p);
    const bool period = ical_.icaltime_is_null_time(rdate.time);
    icaltimetype t = period ? rdate.period.start : rdate.time;
    if (ical_.icaltime_is_null_time(t)) continue;
    // A local time without a TZID is read in the start's zone, as the
    // clients that write them mean it (the RFC would have it floating).
    icalparameter* tzid = ical_.icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
    const char* name = tzid ? ical_.icalparameter_get_tzid(tzid) : nullptr;
    if (t.zone == nullptr && !t.is_date)
      t.zone = name ? zones.find(name, where.line, out) : e.start.zone;
    long long length = e.length;
    if (period) {
      if (!ical_.icaltime_is_null_time(rdate.period.end)) {
        icaltimetype until = rdate.period.end;
        if (until.zone == nullptr && !until.is_date) until.zone = t.zone;
        length = static_cast<long long>(key(until)) - static_cast<long long>(key(t));
      } else {
        length = ical_.icaldurationtype_as_int(rdate.period.duration);
      }
      if (length < 0) length = 0;
    }
    e.extra_starts.push_back({t, length});
  }
  for (icalproperty* p = ical_.icalcomponent_get_first_property(c.get(), ICAL_EXDATE_PROPERTY);
       p != nullptr; p = ical_.icalcomponent_get_next_property(c.get(), ICAL_EXDATE_PROPERTY)) {
    if (std::optional<icaltimetype> t =
            time_of(p, ical_.icalproperty_get_exdate, zones, where.line, out)) {
      if (t->zone == nullptr && !t->is_date) t->zone = e.start.zone;
      e.excluded.push_back(*t);
    }
  }
  if (icalproperty* p =
          ical_.icalcomponent_get_first_property(c.get(), ICAL_RECURRENCEID_PROPERTY)) {
    if (std::optional<icaltimetype> t =
            time_of(p, ical_.icalproperty_get_recurrenceid, zones, where.line, out)) {
      e.has_recurrence_id = true;
      e.recurrence_id = *t;
      if (icalparameter* range = ical_.icalproperty_get_first_parameter(p, ICAL_RANGE_PARAMETER)) {
        e.this_and_future = ical_.icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE;
      }
    }
  }
  if (const char* uid = ical_.icalcomponent_get_uid(c.get())) e.uid = uid;
  e.cancelled = ical_.icalcomponent_get_status(c.get()) == ICAL_STATUS_CANCELLED;
  if (icalproperty* p = ical_.icalcomponent_get_first_property(c.get(), ICAL_PRIORITY_PROPERTY)) {
    const int priority = ical_.icalproperty_get_priority(p);
    e.important = priority >= 1 && priority <= 4;
  }
  for (icalproperty* p = ical_.icalcomponent_get_first_property(c.get(), ICAL_CATEGORIES_PROPERTY);
       p != nullptr && !e.important;
       p = ical_.icalcomponent_get_next_property(c.get(), ICAL_CATEGORIES_PROPERTY)) {
    const char* value = ical_.icalproperty_get_categories(p);
    e.important = value != nullptr && names_important(value);
  }
  // The reminders it asks for itself: those that show or sound (an email or
  // a procedure is not ours to send), from the start unless RELATED=END, or
  // at an instant; one whose trigger cannot be read is left out.
  for (icalcomponent* a = ical_.icalcomponent_get_first_component(c.get(), ICAL_VALARM_COMPONENT);
       a != nullptr; a = ical_.icalcomponent_get_next_component(c.get(), ICAL_VALARM_COMPONENT)) {
    icalproperty* action = ical_.icalcomponent_get_first_property(a, ICAL_ACTION_PROPERTY);
    icalproperty* trigger = ical_.icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
    if (action == nullptr || trigger == nullptr) continue;
    const icalproperty_action kind = ical_.icalproperty_get_action(action);
    if (kind != ICAL_ACTION_DISPLAY && kind != ICAL_ACTION_AUDIO) continue;
    const icaltriggertype when = ical_.icalproperty_get_trigger(trigger);
    EventAlarm alarm;
    if (!ical_.icaltime_is_null_time(when.time)) {
      if (!ical_.icaltime_is_valid_time(when.time)) continue;
      alarm.from = EventAlarm::From::instant;
      alarm.seconds = ical_.icaltime_as_timet_with_zone(
          when.time, when.time.zone ? when.time.zone : ical_.icaltimezone_get_utc_timezone());
    } else {
      icalparameter* related =
          ical_.icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
      alarm.from =
          related != nullptr && ical_.icalparameter_get_related(related) == ICAL_RELATED_END
              ? EventAlarm::From::end
              : EventAlarm::From::start;
      alarm.seconds = ical_.icaldurationtype_as_int(when.duration);
    }
    e.alarms.push_back(alarm);
  }
  const char* summary = ical_.icalcomponent_get_summary(c.get());
  const char* location = ical_.icalcomponent_get_location(c.get());
  e.text = event_text(summary ? summary : "", location ? location : "");
  events.push_back(std::move(e));
}

void IcalReader::find_instances(const Piece& piece, const Overrides& overrides, const Zone& zone,
                                const DayRecord& first, const DayRecord& end, bool with_next,
                                CalendarReading& out) const {
  const ParsedEvent& e = *piece.series;
  const ParsedEvent& looks = *piece.looks;
  CalendarEvent shown;
  shown.text = looks.text;
  shown.important = looks.important;
  shown.line = looks.line;
  shown.alarms = looks.alarms;
  const bool want_next = with_next && looks.important;
  // An instance is one however often the event gives it (an RDATE that is
  // its start, a rule written twice).
  std::set<std::pair<bool, std::time_t>> taken;
  auto left_out = [&](const icaltimetype& t) {
    if (piece.from != nullptr && order(*piece.from, t) > 0) return true;
    for (const ParsedEvent* o : overrides.single) {
      if (order(o->recurrence_id, t) == 0) return true;
    }
    for (const icaltimetype& x : e.excluded) {
      if (order(x, t) == 0) return true;
    }
    return !taken.emplace(t.is_date, key(t)).second;
  };
  // Whether the instance is shown; false once instances are past the days
  // asked (and the next one, when that is looked for, is found).
  auto take = [&](const icaltimetype& t, long long length) {
    if (piece.until != nullptr && order(*piece.until, t) <= 0) return false;
    if (left_out(t)) return true;
    const EventInstance at = instance_at(t, piece.shift, length, zone);
    const bool covers = before(at.start, end) &&
                        (before(first, at.end) || (!before(at.start, first) && !at.all_day));
    if (covers) {
      if (shown.covering.size() == most_shown) {
        out.problems.push_back(
            {looks.line,
             format("繰り返しが多すぎるから、最初の %zu 回だけにするわ。", most_shown)});
        return false;
      }
      shown.covering.push_back(at);
    }
    if (want_next && !shown.has_next && !before(start_of_day(at.start), first)) {
      shown.has_next = true;
      shown.next = at;
    }
    return before(at.start, add_days(end, 2)) || (want_next && !shown.has_next);
  };
  take(e.start, looks.length);
  for (const GivenStart& g : e.extra_starts) {
    take(g.start, &looks == &e ? g.length : looks.length);
  }
  // Instances are looked for from a little before the first day asked (an
  // earlier one may still run into it), never walked from the rule's start.
  const long long reach = looks.length + std::llabs(piece.shift) + 2 * day_seconds;
  const auto from = static_cast<std::time_t>(
      (floating(e.start) ? wall_seconds(first) : zone.instant_of(first)) - reach);
  for (const icalrecurrencetype& rule : e.rules) {
    icalrecur_iterator* it = ical_.icalrecur_iterator_new(rule, e.start);
    if (it == nullptr) {
      out.problems.push_back({e.line, "RRULE がおかしいから、最初の一回だけにするわ。"});
      continue;
    }
    if (rule.count == 0 && from > key(e.start)) {
      icaltimetype at = ical_.icaltime_from_timet_with_zone(
          from, e.start.is_date,
          floating(e.start) ? nullptr : const_cast<icaltimezone*>(e.start.zone));
      at.zone = e.start.zone;
      ical_.icalrecur_iterator_set_start(it, at);
    }
    int steps = 0;
    for (icaltimetype t = ical_.icalrecur_iterator_next(it); !ical_.icaltime_is_null_time(t);
         t = ical_.icalrecur_iterator_next(it)) {
      t.zone = e.start.zone;
      if (++steps > most_steps) {
        out.problems.push_back({e.line, "RRULE の回数が多すぎるから、途中までにするわ。"});
        break;
      }
      if (!take(t, looks.length)) break;
    }
    ical_.icalrecur_iterator_free(it);
  }
  if (!shown.covering.empty() || shown.has_next) out.events.push_back(std::move(shown));
}

CalendarReading IcalReader::read(std::string_view ics, const Zone& zone, const DayRecord& first,
                                 int days, bool with_next, bool every_event) {
  CalendarReading out;
  const DayRecord day_one = start_of_day(first);
  CalendarScanner scanner(day_one, add_days(day_one, days), with_next, every_event, out.problems);
  scanner.feed(ics);
  read_text(scanner.finish(), out, zone, day_one, add_days(day_one, days), with_next);
  return out;
}

void IcalReader::read_text(const CalendarText& text, CalendarReading& out, const Zone& zone,
                           const DayRecord& day_one, const DayRecord& end, bool with_next) const {
  std::unique_ptr<Zones> zones = take_zones();
  zones->use(&text.zones);
  std::vector<ParsedEvent> events;
  for (const EventBlock& b : text.events) parse_event(b.text, b, *zones, events, out);
  // An instance moved or cancelled by an event of its own (RECURRENCE-ID) is
  // that event's to show; one that changes every later instance too shows
  // them all, until the next such change.
  std::map<std::string, const ParsedEvent*> series;
  std::map<std::string, Overrides> overrides;
  for (const ParsedEvent& e : events) {
    if (!e.has_recurrence_id) {
      series.try_emplace(e.uid, &e);
    } else {
      Overrides& o = overrides[e.uid];
      (e.this_and_future ? o.onward : o.single).push_back(&e);
    }
  }
  for (auto& [uid, o] : overrides) {
    std::stable_sort(o.onward.begin(), o.onward.end(),
                     [this](const ParsedEvent* a, const ParsedEvent* b) {
                       return order(a->recurrence_id, b->recurrence_id) < 0;
                     });
  }
  static const Overrides none;
  for (const ParsedEvent& e : events) {
    const auto found = overrides.find(e.uid);
    const Overrides& of_series = found == overrides.end() ? none : found->second;
    const auto master = series.find(e.uid);
    if (e.has_recurrence_id && e.this_and_future && master != series.end()) {
      // This piece of the master's series, shown as the change has it.
      const auto at = std::find(of_series.onward.begin(), of_series.onward.end(), &e);
      const icaltimetype* until =
          at + 1 == of_series.onward.end() ? nullptr : &(*(at + 1))->recurrence_id;
      const long long shift =
          e.start.is_date == master->second->start.is_date
              ? static_cast<long long>(key(e.start)) - static_cast<long long>(key(e.recurrence_id))
              : 0;
      if (!e.cancelled) {
        find_instances({master->second, &e, &e.recurrence_id, until, shift}, of_series, zone,
                       day_one, end, with_next, out);
      }
      continue;
    }
    if (e.cancelled) continue;
    if (e.has_recurrence_id) {
      find_instances({&e, &e, nullptr, nullptr, 0}, none, zone, day_one, end, with_next, out);
      continue;
    }
    const icaltimetype* until =
        of_series.onward.empty() ? nullptr : &of_series.onward.front()->recurrence_id;
    find_instances({&e, &e, nullptr, until, 0}, of_series, zone, day_one, end, with_next, out);
  }
  // Its events' times point into its zones.
  give_back(std::move(zones));
  std::stable_sort(
      out.problems.begin(), out.problems.end(),
      [](const CalendarProblem& a, const CalendarProblem& b) { return a.line < b.line; });
}

}  // namespace

CalendarReader* ical_reader(CodeLoader* code, std::string& error) {
  const IcalLibrary* ical = ical_library(code, error);
  if (ical == nullptr) return nullptr;
  static IcalReader reader(*ical);
  return &reader;
}

void LoadingReader::folder_ahead() {
  if (state_.load() != not_started) return;
  state_.store(started);
  try {
    loading_ = std::thread([this] {
      reader_ = ical_reader(code_, error_);
      state_.store(ended, std::memory_order_release);
      state_.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread to be had: loaded on the caller's, when first needed.
    state_.store(not_started);
  }
}

LoadingReader::~LoadingReader() {
  if (loading_.joinable()) loading_.join();
}

CalendarReader* LoadingReader::at_hand(bool wait) const {
  int state = state_.load(std::memory_order_acquire);
  if (state == started && wait) {
    state_.wait(started, std::memory_order_acquire);
    state = state_.load(std::memory_order_acquire);
  }
  return state == ended ? reader_ : nullptr;
}

CalendarReader* LoadingReader::loaded(std::string& error) {
  if (state_.load(std::memory_order_acquire) == not_started) {
    // Loaded here, on the caller's thread, which no other then reads from.
    reader_ = ical_reader(code_, error_);
    state_.store(ended, std::memory_order_release);
  }
  at_hand(true);
  error = error_;
  return reader_;
}

namespace {

// What the quick look kept of one file, for the library's reader: a file
// of some megabytes is looked at once.
struct LookedText : CalendarReader::Looked {
  CalendarText text;
  std::vector<CalendarProblem> problems;
  DayRecord day_one, end;
  bool with_next = false;
  std::optional<CalendarReading> finished;  // by finish_ahead()
};

}  // namespace

bool LoadingReader::look(std::string_view ics, const DayRecord& first, int days, bool with_next,
                         bool every_event, std::unique_ptr<Looked>& looked) const {
  auto l = std::make_unique<LookedText>();
  l->day_one = start_of_day(first);
  l->end = add_days(l->day_one, days);
  l->with_next = with_next;
  CalendarScanner scanner(l->day_one, l->end, with_next, every_event, l->problems);
  scanner.feed(ics);
  l->text = scanner.finish();
  l->needs_library = !l->text.events.empty();
  for (const EventBlock& e : l->text.events) l->size += e.text.size();
  for (const auto& [id, zone] : l->text.zones) l->size += id.size() + zone.size();
  // A file that gives nothing is let go here, on the thread that made it:
  // memory freed on another thread waits for the lock of its arena.
  if (!l->needs_library && l->problems.empty()) l.reset();
  looked = std::move(l);
  return true;
}

bool LoadingReader::finish_ahead(Looked& looked, const Zone& zone, bool wait) const {
  auto& l = static_cast<LookedText&>(looked);
  if (!l.needs_library) return false;
  const auto* reader = static_cast<const IcalReader*>(at_hand(wait));
  if (reader == nullptr) return false;
  CalendarReading& out = l.finished.emplace();
  out.problems = std::move(l.problems);
  reader->read_text(l.text, out, zone, l.day_one, l.end, l.with_next);
  // Let go on the thread that parsed it, as the look's own are.
  l.text = {};
  return true;
}

CalendarReading LoadingReader::read_looked(Looked& looked, const Zone& zone) {
  auto& l = static_cast<LookedText&>(looked);
  if (l.finished) return std::move(*l.finished);
  CalendarReading out;
  out.problems = std::move(l.problems);
  if (l.needs_library || state_.load(std::memory_order_acquire) == ended) {
    std::string error;
    auto* reader = static_cast<IcalReader*>(loaded(error));
    if (reader == nullptr) return {};
    reader->read_text(l.text, out, zone, l.day_one, l.end, l.with_next);
    return out;
  }
  // What the library's reader gives a file that keeps no event.
  std::stable_sort(
      out.problems.begin(), out.problems.end(),
      [](const CalendarProblem& a, const CalendarProblem& b) { return a.line < b.line; });
  return out;
}

CalendarReading LoadingReader::read(std::string_view ics, const Zone& zone, const DayRecord& first,
                                    int days, bool with_next, bool every_event) {
  std::unique_ptr<Looked> looked;
  look(ics, first, days, with_next, every_event, looked);
  return looked ? read_looked(*looked, zone) : CalendarReading{};
}

}  // namespace mekuri
