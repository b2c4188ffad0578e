// The iCalendar library's side of reading a calendar: everything here turns
// what it parses into the plain values of calendar.h.

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>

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

// The zones a file names: its own VTIMEZONEs first, then the system's. A
// VTIMEZONE is parsed when an event first names it, once for every file that
// holds the same text (a synced folder repeats it in each event's file).
class Zones {
 public:
  explicit Zones(const IcalLibrary& ical) : ical_(ical) {}
  ~Zones() {
    for (auto& [text, zone] : parsed_) {
      if (zone != nullptr) ical_.icaltimezone_free(zone, 1);
    }
  }
  Zones(const Zones&) = delete;
  Zones& operator=(const Zones&) = delete;

  // The VTIMEZONE texts of the file about to be read.
  void use(const std::map<std::string, std::string>* texts) {
    texts_ = texts;
    by_name_.clear();
  }

  icaltimezone* find(const std::string& tzid) {
    if (const auto known = by_name_.find(tzid); known != by_name_.end()) return known->second;
    icaltimezone* zone = nullptr;
    if (const auto text = texts_->find(tzid); text != texts_->end()) zone = parse(text->second);
    // Else the system's zone of that name, which the library keeps.
    if (zone == nullptr) zone = ical_.icaltimezone_get_builtin_timezone(tzid.c_str());
    by_name_[tzid] = zone;
    return zone;
  }

 private:
  icaltimezone* parse(std::string_view text) {
    const auto [at, added] = parsed_.try_emplace(std::string(text), nullptr);
    if (!added) return at->second;
    if (icalcomponent* c = ical_.icalparser_parse_string(at->first.c_str())) {
      icaltimezone* zone = ical_.icaltimezone_new();
      if (ical_.icaltimezone_set_component(zone, c) != 0) {
        at->second = zone;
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
  std::map<std::string, icaltimezone*> parsed_;
};

// One event as parsed, before its instances are found.
struct ParsedEvent {
  std::string uid;
  std::string text;
  bool important = false;
  bool cancelled = false;
  std::size_t line = 0;
  icaltimetype start{};
  long long length = 0;  // seconds, or days for an all-day event
  std::vector<icalrecurrencetype> rules;
  std::vector<icaltimetype> extra_starts;  // RDATE
  std::vector<icaltimetype> excluded;      // EXDATE
  bool has_recurrence_id = false;
  std::time_t recurrence_key = 0;
  std::vector<EventAlarm> alarms;
};

class IcalReader : public CalendarReader {
 public:
  explicit IcalReader(const IcalLibrary& ical) : ical_(ical), zones_(ical) {}
  CalendarReading read(std::string_view ics, const Zone& zone, const DayRecord& first, int days,
                       bool with_next, bool every_event) override;

 private:
  // A time as the library compares it: zoned times in calendar seconds,
  // floating times and dates as if they were UTC.
  std::time_t key(const icaltimetype& t) const {
    return ical_.icaltime_as_timet_with_zone(t, t.zone);
  }
  bool floating(const icaltimetype& t) const { return t.zone == nullptr; }
  EventInstance instance_at(const ParsedEvent& e, const icaltimetype& start,
                            const Zone& zone) const;
  std::optional<icaltimetype> time_of(icalproperty* p, icaltimetype (*get)(const icalproperty*),
                                      Zones& zones, std::size_t line, CalendarReading& out) const;
  void parse_event(std::string_view block, const EventBlock& where, Zones& zones,
                   std::vector<ParsedEvent>& events, CalendarReading& out) const;
  // The scanner tells its problems into `out`, which it was made with.
  void read_text(CalendarScanner& scanner, CalendarReading& out, const Zone& zone,
                 const DayRecord& day_one, const DayRecord& end, bool with_next);
  void find_instances(const ParsedEvent& e, const std::set<std::time_t>& moved, const Zone& zone,
                      const DayRecord& first, const DayRecord& end, bool with_next,
                      CalendarReading& out) const;

  const IcalLibrary& ical_;
  Zones zones_;
};

EventInstance IcalReader::instance_at(const ParsedEvent& e, const icaltimetype& start,
                                      const Zone& zone) const {
  EventInstance at;
  if (start.is_date) {
    at.all_day = true;
    at.start = make_day(start.year, start.month, start.day);
    at.end = add_days(at.start, std::max<long long>(e.length, 1));
    return at;
  }
  if (floating(start)) {
    at.start = make_day(start.year, start.month, start.day, start.hour, start.minute);
    at.end = from_wall_seconds(wall_seconds(at.start) + e.length);
    return at;
  }
  const long long t = key(start);
  at.start = zone.local_time(t);
  at.end = zone.local_time(t + e.length);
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
    icaltimezone* zone = name ? zones.find(name) : nullptr;
    if (zone == nullptr) {
      out.problems.push_back(
          {line, std::string("TZID ") + (name ? name : "") +
                     " はどこにもない時間帯だから、この時刻は手元の時間で読むわ。"});
    }
    t.zone = zone;
  }
  return t;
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
  if (icalproperty* p = ical_.icalcomponent_get_first_property(c.get(), ICAL_DTEND_PROPERTY)) {
    if (std::optional<icaltimetype> end =
            time_of(p, ical_.icalproperty_get_dtend, zones, where.line, out)) {
      e.length =
          e.start.is_date ? (key(*end) - key(e.start)) / day_seconds : key(*end) - key(e.start);
    }
  } else if (icalproperty* d =
                 ical_.icalcomponent_get_first_property(c.get(), ICAL_DURATION_PROPERTY)) {
    const long long seconds = ical_.icaldurationtype_as_int(ical_.icalproperty_get_duration(d));
    e.length = e.start.is_date ? seconds / day_seconds : seconds;
  } else {
    e.length = e.start.is_date ? 1 : 0;
  }
  if (e.length < 0) {
    out.problems.push_back({where.line, "終わりが始まりより前だから、始まりだけにするわ。"});
    e.length = e.start.is_date ? 1 : 0;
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
    icaltimetype t = ical_.icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
    if (ical_.icaltime_is_null_time(t)) continue;
    // Its zone is the start's unless it names one.
    if (t.zone == nullptr && !t.is_date) {
      icalparameter* tzid = ical_.icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
      const char* name = tzid ? ical_.icalparameter_get_tzid(tzid) : nullptr;
      t.zone = name ? zones.find(name) : e.start.zone;
    }
    e.extra_starts.push_back(t);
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
      e.recurrence_key = key(*t);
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

void IcalReader::find_instances(const ParsedEvent& e, const std::set<std::time_t>& moved,
                                const Zone& zone, const DayRecord& first, const DayRecord& end,
                                bool with_next, CalendarReading& out) const {
  CalendarEvent shown;
  shown.text = e.text;
  shown.important = e.important;
  shown.line = e.line;
  shown.alarms = e.alarms;
  const bool want_next = with_next && e.important;
  auto excluded = [&](const icaltimetype& t) {
    const std::time_t k = key(t);
    if (moved.count(k) != 0) return true;
    for (const icaltimetype& x : e.excluded) {
      if (x.is_date ? (x.year == t.year && x.month == t.month && x.day == t.day) : key(x) == k) {
        return true;
      }
    }
    return false;
  };
  // Whether the instance is shown; false once instances are past the days
  // asked (and the next one, when that is looked for, is found).
  auto take = [&](const icaltimetype& t) {
    if (excluded(t)) return true;
    const EventInstance at = instance_at(e, t, zone);
    const bool covers = before(at.start, end) &&
                        (before(first, at.end) || (!before(at.start, first) && !at.all_day));
    if (covers) {
      if (shown.covering.size() == most_shown) {
        out.problems.push_back(
            {e.line, format("繰り返しが多すぎるから、最初の %zu 回だけにするわ。", most_shown)});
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
  take(e.start);
  for (const icaltimetype& t : e.extra_starts) take(t);
  // Instances are looked for from a little before the first day asked (an
  // earlier one may still run into it), never walked from the rule's start.
  const long long reach = (e.start.is_date ? e.length * day_seconds : e.length) + 2 * day_seconds;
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
      // The start is an instance of its own, taken above.
      if (key(t) == key(e.start)) continue;
      if (++steps > most_steps) {
        out.problems.push_back({e.line, "RRULE の回数が多すぎるから、途中までにするわ。"});
        break;
      }
      if (!take(t)) break;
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
  read_text(scanner, out, zone, day_one, add_days(day_one, days), with_next);
  return out;
}

void IcalReader::read_text(CalendarScanner& scanner, CalendarReading& out, const Zone& zone,
                           const DayRecord& day_one, const DayRecord& end, bool with_next) {
  const CalendarText text = scanner.finish();
  zones_.use(&text.zones);
  std::vector<ParsedEvent> events;
  for (const EventBlock& b : text.events) parse_event(b.text, b, zones_, events, out);
  // An instance moved or cancelled by an event of its own (RECURRENCE-ID) is
  // that event's to show.
  std::map<std::string, std::set<std::time_t>> moved;
  for (const ParsedEvent& e : events) {
    if (e.has_recurrence_id) moved[e.uid].insert(e.recurrence_key);
  }
  static const std::set<std::time_t> none;
  for (const ParsedEvent& e : events) {
    if (e.cancelled) continue;
    const auto found = e.has_recurrence_id ? moved.end() : moved.find(e.uid);
    find_instances(e, found == moved.end() ? none : found->second, zone, day_one, end, with_next,
                   out);
  }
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

}  // namespace mekuri
