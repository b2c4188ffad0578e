#include "calendars/export.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "calendars/ical_library.h"
#include "calendars/ical_write.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/numbers.h"
#include "console/utf8.h"
#include "schedule/check.h"
#include "schedule/entry.h"
#include "schedule/reader.h"
#include "version.h"

namespace mekuri {

namespace {

// Recurring entries start here: every client then shows them on every day
// a schedule of today's would, and the document stays the same from run to
// run.
constexpr int first_year = 2000;

constexpr const char* weekday_codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// The same line gives the same UID wherever it moves in the file; equal
// lines are told apart by their order.
std::uint64_t line_hash(std::string_view line) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : line) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

void uid_of(std::uint64_t h, int repeat, std::string& out) {
  out.clear();
  for (int shift = 60; shift >= 0; shift -= 4) out += "0123456789abcdef"[(h >> shift) & 15];
  out += '-';
  append_number(out, repeat);
  out.append("@mekuri");
}

// How often each line's hash came before: eight bytes a line in one flat
// table (a node a line would be five times that), the few repeats beside.
class Repeats {
 public:
  // Fetches the slot of `h` into the cache: the table outgrows it, and a
  // line's parsing hides the wait when its count is asked for after that.
  void expect(std::uint64_t h) const {
    if (!slots_.empty()) {
      __builtin_prefetch(&slots_[static_cast<std::size_t>(h >> 7) & (slots_.size() - 1)]);
    }
  }
  int count(std::uint64_t h) {
    if (h == 0) return zero_++;
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    std::uint64_t& slot = find(slots_, h);
    if (slot == 0) {
      slot = h;
      ++used_;
      return 0;
    }
    return ++more_[h];
  }

 private:
  static std::uint64_t& find(std::vector<std::uint64_t>& slots, std::uint64_t h) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(h >> 7) & mask;; i = (i + 1) & mask) {
      if (slots[i] == 0 || slots[i] == h) return slots[i];
    }
  }
  void grow() {
    std::vector<std::uint64_t> bigger(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    for (const std::uint64_t h : slots_) {
      if (h != 0) find(bigger, h) = h;
    }
    slots_ = std::move(bigger);
  }

  std::vector<std::uint64_t> slots_;
  std::size_t used_ = 0;
  std::map<std::uint64_t, int> more_;
  int zero_ = 0;
};

// The rule of a recurring entry, or "" for a single day; its parts in the
// order the library writes them (FREQ, UNTIL, BYDAY, BYMONTHDAY, BYMONTH).
std::string rule_of(const ScheduleEntry& e, const std::string& until) {
  switch (group_of(e.shape)) {
    case ShapeGroup::weekday:
      return std::string("FREQ=WEEKLY;BYDAY=") + weekday_codes[weekday_index(e.weekday_word)];
    case ShapeGroup::nth_weekday:
      return format("FREQ=MONTHLY;BYDAY=%d", e.week == last_week ? -1 : e.week) +
             weekday_codes[weekday_index(e.weekday_word)];
    case ShapeGroup::month_day:
      if (e.entry_month == 0) return format("FREQ=MONTHLY;BYMONTHDAY=%d", e.entry_day);
      return format("FREQ=YEARLY;BYMONTHDAY=%d;BYMONTH=%d", e.entry_day, e.entry_month);
    case ShapeGroup::full_date:
      if (e.entry_month != 0) return {};
      return "FREQ=MONTHLY;UNTIL=" + until + format(";BYMONTHDAY=%d", e.entry_day);
    case ShapeGroup::none:
      break;
  }
  return {};
}

// Every month of an entry's year runs up to its last day in the local zone:
// the date, or for a timed entry its last second in UTC.
std::string until_of(const ScheduleEntry& e, bool timed, const IcalLibrary& ical,
                     icaltimezone* zone, const Zone* rules) {
  if (group_of(e.shape) != ShapeGroup::full_date || e.entry_month != 0) return {};
  if (!timed) return format("%04d1231", e.entry_year);
  std::time_t t = 0;
  if (rules != nullptr) {
    t = static_cast<std::time_t>(rules->instant_of(make_day(e.entry_year, 12, 31, 23, 59)) + 59);
  } else {
    icaltimetype end{};
    end.year = e.entry_year;
    end.month = 12;
    end.day = 31;
    end.hour = 23;
    end.minute = 59;
    end.second = 59;
    t = ical.icaltime_as_timet_with_zone(end, zone);
  }
  const icaltimetype utc =
      ical.icaltime_from_timet_with_zone(t, 0, ical.icaltimezone_get_utc_timezone());
  return format("%04d%02d%02dT%02d%02d%02dZ", utc.year, utc.month, utc.day, utc.hour, utc.minute,
                utc.second);
}

// The days of the month from `from` to `to`, a 0 being the last of the
// month before (every month's last, -1, in a monthly rule).
std::string day_list(int from, int to) {
  std::string out;
  for (int d = from; d <= to; ++d) {
    if (!out.empty()) out += ',';
    append_number(out, d == 0 ? -1 : d);
  }
  return out;
}

// The rule of a recurring entry written in UTC, whose instances fall
// `shift` days (-1 or 1) from their local days; nullopt where no one rule
// holds exactly the days shifted (the 29th to the 31st moved forward, the
// 29th moved back, a fifth weekday). `until` ends a year's months.
std::optional<std::string> shifted_rule(const ScheduleEntry& e, int shift,
                                        const std::string& until) {
  const auto weekday = [&] {
    return weekday_codes[(weekday_index(e.weekday_word) + shift + 7) % 7];
  };
  switch (group_of(e.shape)) {
    case ShapeGroup::weekday:
      return std::string("FREQ=WEEKLY;BYDAY=") + weekday();
    case ShapeGroup::nth_weekday: {
      // The n-th weekday is one of seven days; the day beside it is then
      // the weekday beside it on one of those seven days moved.
      if (e.week == 5) return std::nullopt;
      const std::string days = e.week == last_week
                                   ? (shift < 0 ? day_list(-8, -2) : day_list(-6, -1) + ",1")
                                   : day_list(7 * e.week - 6 + shift, 7 * e.week + shift);
      return std::string("FREQ=MONTHLY;BYDAY=") + weekday() + ";BYMONTHDAY=" + days;
    }
    case ShapeGroup::month_day:
    case ShapeGroup::full_date: {
      const bool yearly = group_of(e.shape) == ShapeGroup::month_day && e.entry_month != 0;
      if (group_of(e.shape) == ShapeGroup::full_date && e.entry_month != 0) return std::string();
      const std::string head = yearly ? std::string("FREQ=YEARLY;")
                                      : (until.empty() ? std::string("FREQ=MONTHLY;")
                                                       : "FREQ=MONTHLY;UNTIL=" + until + ";");
      int day = e.entry_day + shift;
      int month = e.entry_month;
      if (yearly) {
        // A day of one month: exact unless a leap day comes into it.
        if (month == 2 && (e.entry_day == 29 || (shift > 0 && e.entry_day == 28))) {
          return std::nullopt;
        }
        if (day == 0) {
          month = month == 1 ? 12 : month - 1;
          day = -1;
        } else if (day > month_length(2001, month)) {
          month = month % 12 + 1;
          day = 1;
        }
        return head + format("BYMONTHDAY=%d;BYMONTH=%d", day, month);
      }
      // Every month: the 1st back is every month's last; the 30th and 31st
      // back only in the months that have them.
      if (day == 0) return head + "BYMONTHDAY=-1";
      if (shift < 0 && e.entry_day == 30)
        return head + "BYMONTHDAY=29;BYMONTH=1,3,4,5,6,7,8,9,10,11,12";
      if (shift < 0 && e.entry_day == 31) return head + "BYMONTHDAY=30;BYMONTH=1,3,5,7,8,10,12";
      if (day >= 29 || (shift < 0 && e.entry_day == 29)) return std::nullopt;
      return head + format("BYMONTHDAY=%d", day);
    }
    case ShapeGroup::none:
      break;
  }
  return std::string();
}

// The first day the entry is on, from which its rule runs.
std::optional<DayRecord> first_day(const ScheduleEntry& e) {
  if (group_of(e.shape) == ShapeGroup::full_date) {
    return next_day_on(e, make_day(e.entry_year, e.entry_month == 0 ? 1 : e.entry_month, 1));
  }
  return next_day_on(e, make_day(first_year, 1, 1));
}

// A DATE or DATE-TIME value as a content line holds it.
void append_digits(std::string& out, int value, int width) {
  char digits[8];
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

void append_date(std::string& out, const DayRecord& day) {
  append_digits(out, day.year, 4);
  append_digits(out, day.month, 2);
  append_digits(out, day.day, 2);
}

// A field's minutes past 59 carry into the hour, as a calendar holds them.
void append_date_time(std::string& out, const DayRecord& day, int hour, int minute) {
  append_date(out, day);
  out += 'T';
  append_digits(out, hour + minute / 60, 2);
  append_digits(out, minute % 60, 2);
  out.append("00");
}

class Exporter {
 public:
  Exporter(const IcalLibrary& ical, const Zone& rules, std::time_t now)
      : ical_(ical), rules_(rules), calendar_(ical.icalcomponent_new(ICAL_VCALENDAR_COMPONENT)) {
    const std::string zone_name = rules.name();
    ical_.icalcomponent_add_property(calendar_, ical_.icalproperty_new_version("2.0"));
    ical_.icalcomponent_add_property(
        calendar_, ical_.icalproperty_new_prodid(
                       (std::string("-//mekuri//mekuri ") + MEKURI_VERSION_TEXT + "//JA").c_str()));
    const icaltimetype stamp =
        ical_.icaltime_from_timet_with_zone(now, 0, ical_.icaltimezone_get_utc_timezone());
    stamp_line_ = format("DTSTAMP:%04d%02d%02dT%02d%02d%02dZ\r\n", stamp.year, stamp.month,
                         stamp.day, stamp.hour, stamp.minute, stamp.second);
    icaltimezone* zone =
        zone_name.empty() ? nullptr : ical_.icaltimezone_get_builtin_timezone(zone_name.c_str());
    if (zone == ical_.icaltimezone_get_utc_timezone()) {
      utc_ = true;
      zone_ = zone;
    } else if (zone != nullptr) {
      if (icalcomponent* vtimezone = ical_.icaltimezone_get_component(zone)) {
        // Named as the zone database names it, as clients look it up.
        icalcomponent* own = ical_.icalcomponent_new_clone(vtimezone);
        if (icalproperty* tzid = ical_.icalcomponent_get_first_property(own, ICAL_TZID_PROPERTY)) {
          ical_.icalproperty_set_tzid(tzid, zone_name.c_str());
        }
        ical_.icalcomponent_add_component(calendar_, own);
        zone_ = zone;
        tzid_ = zone_name;
      }
    }
    if (zone_ == nullptr) {
      // A zone of no known name (a POSIX TZ such as JST-9) has no VTIMEZONE
      // to write: its times go out in UTC, through its own offsets.
      utc_ = true;
      by_offset_ = true;
    }
  }
  // Whether the times are UTC only because the zone has no name.
  bool by_offset() const { return by_offset_; }
  ~Exporter() { ical_.icalcomponent_free(calendar_); }
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;

  // The event of an entry, appended to `out`; else what keeps it out. Its
  // lines are those the library would write for the same properties, in
  // the same order.
  const char* add(const ScheduleEntry& e, const DayRecord& day, std::string_view text,
                  const std::string& uid, std::string& out) {
    const std::optional<TimeSpan> span = span_of(e);
    const bool timed = span.has_value();
    if (timed && (span->start().hour >= 24 || (span->end() && span->end()->hour >= 24))) {
      return "時刻が 24 時を越えているから、書き出さないわ。";
    }
    const std::string until = until_of(e, timed, ical_, zone_, by_offset_ ? &rules_ : nullptr);
    std::string rule;
    if (timed && by_offset_) {
      // The rule runs on the UTC days of its instances, which may be the
      // local days' neighbours.
      const DayRecord start = in_utc(day, span->start());
      const int shift = start.day == day.day ? 0 : wall_seconds(start) < wall_seconds(day) ? -1 : 1;
      if (shift == 0) {
        rule = rule_of(e, until);
      } else if (const std::optional<std::string> moved = shifted_rule(e, shift, until)) {
        rule = *moved;
      } else {
        return "この繰り返しは UTC の日付では書けないから、書き出さないわ。";
      }
    } else {
      rule = rule_of(e, until);
    }
    out.append("BEGIN:VEVENT\r\n");
    line_.assign("UID:");
    append_ical_text(line_, uid);
    append_ical_line(out, line_);
    out.append(stamp_line_);
    line_.assign("DTSTART");
    if (timed) {
      append_dated(day, span->start());
    } else {
      line_.append(";VALUE=DATE:");
      append_date(line_, day);
    }
    append_ical_line(out, line_);
    if (!timed) {
      line_.assign("DTEND;VALUE=DATE:");
      append_date(line_, next_day(day));
      append_ical_line(out, line_);
    } else if (!span->end()) {
      // No end is an end at the start (RFC 5545), said outright for the
      // clients that would give it an hour.
      out.append("DURATION:PT0S\r\n");
    } else {
      line_.assign("DTEND");
      append_dated(add_days(day, span->end_days()), *span->end());
      append_ical_line(out, line_);
    }
    if (!rule.empty()) {
      line_.assign("RRULE:");
      line_.append(rule);
      append_ical_line(out, line_);
    }
    line_.assign("SUMMARY:");
    append_ical_text(line_, text);
    append_ical_line(out, line_);
    if (e.important) out.append("PRIORITY:1\r\n");
    out.append("END:VEVENT\r\n");
    return nullptr;
  }

  // The document up to its first event, and after its last.
  std::string head() const {
    char* text = ical_.icalcomponent_as_ical_string_r(calendar_);
    std::string out = text ? text : "";
    ical_.icalmemory_free_buffer(text);
    const std::size_t end = out.rfind("END:VCALENDAR");
    if (end != std::string::npos) out.resize(end);
    return out;
  }
  static constexpr std::string_view tail = "END:VCALENDAR\r\n";

 private:
  // The rest of a DTSTART or DTEND in the local zone: with its TZID, in UTC
  // when that is the zone, or floating when the zone is not known.
  void append_dated(const DayRecord& day, ClockTime at) {
    if (!utc_ && !tzid_.empty()) {
      // Quoted where a name would end the parameter, as the library does.
      const bool quoted = tzid_.find_first_of(";:,") != std::string::npos;
      line_.append(quoted ? ";TZID=\"" : ";TZID=");
      line_.append(tzid_);
      if (quoted) line_ += '"';
    }
    line_ += ':';
    if (by_offset_) {
      const DayRecord utc = in_utc(day, at);
      append_date_time(line_, utc, utc.hour, utc.minute);
    } else {
      append_date_time(line_, day, at.hour, at.minute);
    }
    if (utc_) line_ += 'Z';
  }

  // The UTC time of a local day and time of day, through the zone's offsets.
  DayRecord in_utc(const DayRecord& day, ClockTime at) const {
    const DayRecord local = from_wall_seconds(wall_seconds(day) + (at.hour * 60 + at.minute) * 60);
    return from_wall_seconds(rules_.instant_of(local));
  }

  const IcalLibrary& ical_;
  const Zone& rules_;
  icalcomponent* calendar_;
  icaltimezone* zone_ = nullptr;
  bool utc_ = false;
  bool by_offset_ = false;
  std::string tzid_;
  std::string stamp_line_;
  std::string line_;  // the line being written, its buffer kept from event to event
};

}  // namespace

ExportEnd export_schedule(ScheduleFile& file, const std::string& path, const Zone& zone,
                          std::time_t now, CodeLoader* code, Console& console, Console& errors) {
  std::string error;
  const IcalLibrary* ical = ical_library(code, error);
  if (ical == nullptr) {
    tell(errors, error);
    return ExportEnd::no_library;
  }
  // Each entry is written as it is read, so that memory stays that of one
  // line. Its encoding is decided on the bytes read so far: the whole of a
  // file of up to one block; a longer one whose later lines turn it into
  // Shift-JIS after UTF-8 texts were written is told.
  Exporter out(*ical, zone, now);
  if (out.by_offset()) {
    tell(errors,
         "時間帯 (TZ) の名前が分からないから、時刻は UTC で書き出したわ（繰り返す予定は最初の日の"
         "時差で）。TZ=Asia/Tokyo のように名前で指定すると、その時間帯で書き出すわ。");
  }
  console.print_bytes(out.head());
  Repeats seen;
  const DayRecord today = make_day(first_year, 1, 1);
  auto tell_line = [&](std::size_t number, const std::vector<std::string>& messages) {
    for (const std::string& m : messages)
      tell(errors, format("%s:%zu: ", path.c_str(), number) + m);
  };
  std::size_t last_utf8_text = 0;  // the last line whose text was written as UTF-8
  bool turned = false;
  std::string event;
  std::string uid;
  std::string_view raw;
  // A line without end (/dev/zero) is kept only to the check's length.
  file.limit_lines(longest_checked_line);
  for (std::size_t number = 1; file.next_line(raw); ++number) {
    if (file.line_too_long()) {
      tell_line(number, {format("この行は %zu バイトより長いから、読み飛ばしたわ。",
                                longest_checked_line)});
      continue;
    }
    std::optional<ScheduleEntry> e = split_entry_line(raw);
    if (!e) continue;  // no entry: a comment, say
    const std::uint64_t h = line_hash(raw);
    seen.expect(h);
    parse_date_field(*e);
    const std::optional<DayRecord> day =
        e->shape == EntryShape::none ? std::nullopt : first_day(*e);
    const auto show = [&](std::string_view bytes) {
      std::string shown;
      append_visible(file.decoded_so_far(bytes), shown);
      return shown;
    };
    if (!day) {
      std::vector<std::string> messages = check_line(raw, today, show);
      if (messages.empty()) messages.push_back("どの日にも出ない行だから、書き出さないわ。");
      tell_line(number, messages);
      continue;
    }
    if (!file.no_utf8_error_yet() && !turned) {
      turned = true;
      if (last_utf8_text != 0) {
        tell_line(number, {format("この辺りで UTF-8 でない字があったから、ここからは Shift-JIS "
                                  "として書き出したわ。%zu 行目までは UTF-8 として書き出したから、"
                                  "ファイルを一つの文字コードにそろえてね。",
                                  last_utf8_text)});
      }
    }
    const std::string_view bytes = e->entry_text;
    if (file.no_utf8_error_yet() &&
        std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; })) {
      last_utf8_text = number;
    }
    std::string text;
    append_visible(file.decoded_so_far(bytes), text);
    uid_of(h, seen.count(h), uid);
    event.clear();
    if (const char* why = out.add(*e, *day, text, uid, event)) tell_line(number, {why});
    console.print_bytes(event);
  }
  console.print_bytes(Exporter::tail);
  return file.close() ? ExportEnd::written : ExportEnd::close_failed;
}

}  // namespace mekuri
