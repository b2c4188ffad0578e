#include "calendars/export.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "calendars/ical_library.h"
#include "calendars/ical_write.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/encoding.h"
#include "console/files.h"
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

// The hashes of `n` lines. Each byte waits for the one before it, so four
// lines are hashed side by side while all four have bytes.
void line_hashes(const std::string_view* lines, std::size_t n, std::uint64_t* out) {
  constexpr std::uint64_t basis = 14695981039346656037ull;
  constexpr std::uint64_t prime = 1099511628211ull;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const std::string_view a = lines[i], b = lines[i + 1], c = lines[i + 2], d = lines[i + 3];
    const std::size_t common = std::min(std::min(a.size(), b.size()), std::min(c.size(), d.size()));
    std::uint64_t ha = basis, hb = basis, hc = basis, hd = basis;
    for (std::size_t k = 0; k < common; ++k) {
      ha = (ha ^ static_cast<unsigned char>(a[k])) * prime;
      hb = (hb ^ static_cast<unsigned char>(b[k])) * prime;
      hc = (hc ^ static_cast<unsigned char>(c[k])) * prime;
      hd = (hd ^ static_cast<unsigned char>(d[k])) * prime;
    }
    const auto finish = [&](std::uint64_t h, std::string_view line) {
      for (std::size_t k = common; k < line.size(); ++k) {
        h = (h ^ static_cast<unsigned char>(line[k])) * prime;
      }
      return h;
    };
    out[i] = finish(ha, a);
    out[i + 1] = finish(hb, b);
    out[i + 2] = finish(hc, c);
    out[i + 3] = finish(hd, d);
  }
  for (; i < n; ++i) out[i] = line_hash(lines[i]);
}

// How often each line's hash came before: eight bytes a line in flat
// tables (a node a line would be five times that). The hashes are spread
// over shards by their top bits, each grown on its own by half again, so
// that a table is seldom much larger than what it holds and growing never
// holds two copies of all of them. A slot holds the rest of its hash, and
// in the top bits (which its shard says) how often it came again; the few
// counted past those bits are kept beside.
class Repeats {
 public:
  // Fetches the slot of `h` into the cache: the tables outgrow it, and a
  // few lookups ahead hide the wait.
  void expect(std::uint64_t h) const {
    const Shard& shard = shards_[shard_of(h)];
    if (!shard.slots.empty()) __builtin_prefetch(&shard.slots[home(shard.slots.size(), h)]);
  }
  // The size a shard starts at when about `n` hashes are to come over all
  // of the top bits (the shards a group of them never meets stay empty), so
  // that a table sized from what the first passes found never grows and
  // leaves no outgrown shards behind.
  void expect_in_all(std::size_t n) {
    const std::size_t each = n >> shard_bits;
    // A shard may get a few more than its share: four standard deviations
    // (the square root, in whole numbers: the maths library is not loaded
    // for it).
    std::size_t root = std::size_t{1} << ((std::bit_width(each) + 1) / 2);
    while (root * root > each) root = (root + each / root) / 2;
    const std::size_t most = each + 4 * root + 16;
    first_size_ = most * 20 / 17 + 1;
  }
  // How many times `h` came before.
  int count(std::uint64_t h) {
    const std::uint64_t key = h & key_bits;
    if (key == 0) return beyond_[h]++;  // would read as an empty slot
    Shard& shard = shards_[shard_of(h)];
    if ((shard.used + 1) * 20 > shard.slots.size() * 17) grow(shard, first_size_);
    std::uint64_t& slot = find(shard.slots, key);
    if (slot == 0) {
      slot = key;
      ++shard.used;
      return 0;
    }
    const auto again = static_cast<int>(slot >> (64 - shard_bits));
    if (again < most_in_slot) {
      slot += std::uint64_t{1} << (64 - shard_bits);
      return again + 1;
    }
    return ++beyond_.try_emplace(h, most_in_slot).first->second;
  }

 private:
  struct Shard {
    std::vector<std::uint64_t> slots;
    std::size_t used = 0;
  };
  static constexpr int shard_bits = 6;
  static constexpr std::uint64_t key_bits = ~std::uint64_t{0} >> shard_bits;
  static constexpr int most_in_slot = (1 << shard_bits) - 1;
  static std::size_t shard_of(std::uint64_t h) {
    return static_cast<std::size_t>(h >> (64 - shard_bits));
  }
  // The low bits pick the slot (the top ones picked the shard), scaled to
  // the table's size, which need not be a power of two.
  static std::size_t home(std::size_t size, std::uint64_t h) {
    return static_cast<std::size_t>(((h & 0xffffffffu) * size) >> 32);
  }
  static std::uint64_t& find(std::vector<std::uint64_t>& slots, std::uint64_t key) {
    const std::size_t size = slots.size();
    for (std::size_t i = home(size, key);;) {
      if (slots[i] == 0 || (slots[i] & key_bits) == key) return slots[i];
      if (++i == size) i = 0;
    }
  }
  static void grow(Shard& shard, std::size_t first_size) {
    const std::size_t size = shard.slots.empty() ? first_size : shard.slots.size() / 2 * 3;
    std::vector<std::uint64_t> bigger(size, 0);
    for (const std::uint64_t slot : shard.slots) {
      if (slot != 0) find(bigger, slot & key_bits) = slot;
    }
    shard.slots = std::move(bigger);
  }

  std::array<Shard, std::size_t{1} << shard_bits> shards_;
  std::map<std::uint64_t, int> beyond_;
  std::size_t first_size_ = 64;
};

// The rule of a recurring entry appended to `out` (nothing for a single
// day); its parts in the order the library writes them (FREQ, UNTIL,
// BYDAY, BYMONTHDAY, BYMONTH).
void append_rule(const ScheduleEntry& e, const std::string& until, std::string& out) {
  switch (group_of(e.shape)) {
    case ShapeGroup::weekday:
      out.append("FREQ=WEEKLY;BYDAY=");
      out.append(weekday_codes[weekday_index(e.weekday_word)]);
      return;
    case ShapeGroup::nth_weekday:
      out.append("FREQ=MONTHLY;BYDAY=");
      append_number(out, e.week == last_week ? -1 : e.week);
      out.append(weekday_codes[weekday_index(e.weekday_word)]);
      return;
    case ShapeGroup::month_day:
      if (e.entry_month == 0) {
        out.append("FREQ=MONTHLY;BYMONTHDAY=");
        append_number(out, e.entry_day);
        return;
      }
      out.append("FREQ=YEARLY;BYMONTHDAY=");
      append_number(out, e.entry_day);
      out.append(";BYMONTH=");
      append_number(out, e.entry_month);
      return;
    case ShapeGroup::full_date:
      if (e.entry_month != 0) return;
      out.append("FREQ=MONTHLY;UNTIL=");
      out.append(until);
      out.append(";BYMONTHDAY=");
      append_number(out, e.entry_day);
      return;
    case ShapeGroup::none:
      break;
  }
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
  static const DayRecord start = make_day(first_year, 1, 1);
  return next_day_on(e, start);
}

// The same, kept for the few keys that decide it: every weekday entry, say,
// starts on one of seven days.
class FirstDays {
 public:
  std::optional<DayRecord> of(const ScheduleEntry& e) {
    std::size_t key = keys;
    switch (group_of(e.shape)) {
      case ShapeGroup::weekday:
        if (const int w = weekday_index(e.weekday_word); w >= 0) key = static_cast<std::size_t>(w);
        break;
      case ShapeGroup::nth_weekday:
        if (const int w = weekday_index(e.weekday_word);
            w >= 0 && e.week >= 0 && e.week <= last_week) {
          key = 7 + static_cast<std::size_t>(e.week * 7 + w);
        }
        break;
      case ShapeGroup::month_day:
        if (e.entry_month >= 0 && e.entry_month <= 12 && e.entry_day >= 0 && e.entry_day <= 31) {
          key = 7 + 70 + static_cast<std::size_t>(e.entry_month * 32 + e.entry_day);
        }
        break;
      case ShapeGroup::full_date:
      case ShapeGroup::none:
        break;
    }
    if (key == keys) return first_day(e);
    if (!known_[key]) {
      days_[key] = first_day(e);
      known_[key] = true;
    }
    return days_[key];
  }

 private:
  static constexpr std::size_t keys = 7 + 70 + 13 * 32;
  std::array<std::optional<DayRecord>, keys> days_{};
  std::array<bool, keys> known_{};
};

// A DATE or DATE-TIME value as a content line holds it: the last `width`
// digits of the number.
char* put_digits(char* p, int value, int width) {
  if (width == 2 && value >= 0 && value < 100) {
    p[0] = static_cast<char>('0' + value / 10);
    p[1] = static_cast<char>('0' + value % 10);
    return p + 2;
  }
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return p + width;
}

char* put_date(char* p, const DayRecord& day) {
  p = put_digits(p, day.year, 4);
  p = put_digits(p, day.month, 2);
  return put_digits(p, day.day, 2);
}

void append_date(std::string& out, const DayRecord& day) {
  char text[8];
  out.append(text, static_cast<std::size_t>(put_date(text, day) - text));
}

// The day after, for an all-day entry's end: within its month most days.
DayRecord day_after(const DayRecord& day) {
  if (day.day >= 1 && day.day < 28 && day.month >= 1 && day.month <= 12) {
    DayRecord next = day;
    ++next.day;
    next.weekday = (day.weekday + 1) % 7;
    return next;
  }
  return next_day(day);
}

// The time is one a clock has: `add` refuses any other.
char* put_date_time(char* p, const DayRecord& day, int hour, int minute) {
  p = put_date(p, day);
  *p++ = 'T';
  p = put_digits(p, hour, 2);
  p = put_digits(p, minute, 2);
  *p++ = '0';
  *p++ = '0';
  return p;
}

void append_date_time(std::string& out, const DayRecord& day, int hour, int minute) {
  char text[16];
  out.append(text, static_cast<std::size_t>(put_date_time(text, day, hour, minute) - text));
}

// Why an entry has no event.
enum class Refusal : std::uint8_t { none, past_the_day, not_on_a_clock, no_utc_rule };

const char* refusal_text(Refusal why) {
  switch (why) {
    case Refusal::past_the_day:
      return "時刻が 24 時を越えているから、書き出さないわ。";
    case Refusal::not_on_a_clock:
      return "時刻の時か分が時計にない数だから、書き出さないわ。";
    case Refusal::no_utc_rule:
      return "この繰り返しは UTC の日付では書けないから、書き出さないわ。";
    case Refusal::none:
      break;
  }
  return "";
}

// What a thread that writes events keeps from one to the next: the line
// being written and the rule's parts, their buffers kept, and the ends of
// the years' months it has asked for.
struct EventScratch {
  std::string line;
  std::string rule;
  std::vector<std::pair<int, std::string>> untils;  // by year, for timed or date entries
  std::vector<std::pair<int, std::string>> date_untils;
};

// The document's settings, decided once for the whole file; its events are
// written on any thread.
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
    if (!utc_ && !tzid_.empty()) {
      // Quoted where a name would end the parameter, as the library does.
      const bool quoted = tzid_.find_first_of(";:,") != std::string::npos;
      tzid_parameter_ = quoted ? ";TZID=\"" + tzid_ + '"' : ";TZID=" + tzid_;
    }
  }
  // Whether the times are UTC only because the zone has no name.
  bool by_offset() const { return by_offset_; }
  ~Exporter() { ical_.icalcomponent_free(calendar_); }
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;

  // The event of an entry, appended to `out`; else what keeps it out. Its
  // lines are those the library would write for the same properties, in
  // the same order. Its UID is the line's hash and a repeat count of "0":
  // `count_at` is where that digit stands, for the writer to put the real
  // count in, which only the file's order gives.
  Refusal add(const ScheduleEntry& e, const DayRecord& day, std::string_view text,
              std::uint64_t hash, EventScratch& scratch, std::string& out,
              std::size_t& count_at) const {
    const std::optional<TimeSpan> span = span_of(e);
    const bool timed = span.has_value();
    if (timed) {
      const ClockTime start = span->start();
      const std::optional<ClockTime>& end = span->end();
      if (start.hour >= 24 || (end && end->hour >= 24)) return Refusal::past_the_day;
      // The lists keep a minute past 59 or one read with its sign as written
      // and order it as its fields do (9:85 comes before 10:00); a calendar
      // could only hold it as another time, which would show the entry at a
      // moment the lists do not. (An hour is never below 0 here: -1 is a
      // form without a time.)
      auto off = [](int minute) { return minute < 0 || minute > 59; };
      if (off(start.minute) || (end && off(end->minute))) return Refusal::not_on_a_clock;
    }
    const std::string& until = until_of(e, timed, scratch);
    std::string& rule = scratch.rule;
    rule.clear();
    if (timed && by_offset_) {
      // The rule runs on the UTC days of its instances, which may be the
      // local days' neighbours.
      const DayRecord start = in_utc(day, span->start());
      const int shift = start.day == day.day ? 0 : wall_seconds(start) < wall_seconds(day) ? -1 : 1;
      if (shift == 0) {
        append_rule(e, until, rule);
      } else if (const std::optional<std::string> moved = shifted_rule(e, shift, until)) {
        rule = *moved;
      } else {
        return Refusal::no_utc_rule;
      }
    } else {
      append_rule(e, until, rule);
    }
    std::string& line = scratch.line;
    if (tzid_parameter_.size() <= short_tzid && rule.size() <= short_rule) {
      // No line before the summary folds then: they are written at once.
      char lines[512];
      char* p = lines;
      const auto put = [&p](std::string_view part) {
        std::memcpy(p, part.data(), part.size());
        p += part.size();
      };
      put("BEGIN:VEVENT\r\nUID:");
      // Sixteen hex digits, a '-', the count and "@mekuri".
      for (int i = 15; i >= 0; --i, hash >>= 4) p[i] = "0123456789abcdef"[hash & 15];
      p += 16;
      *p++ = '-';
      const auto count_in = static_cast<std::size_t>(p - lines);
      put("0@mekuri\r\n");
      put(stamp_line_);
      put("DTSTART");
      if (timed) {
        p = put_dated(p, day, span->start());
      } else {
        put(";VALUE=DATE:");
        p = put_date(p, day);
      }
      put("\r\n");
      if (!timed) {
        put("DTEND;VALUE=DATE:");
        p = put_date(p, day_after(day));
        put("\r\n");
      } else if (!span->end()) {
        put("DURATION:PT0S\r\n");
      } else {
        put("DTEND");
        p = put_dated(p, add_days(day, span->end_days()), *span->end());
        put("\r\n");
      }
      if (!rule.empty()) {
        put("RRULE:");
        put(rule);
        put("\r\n");
      }
      count_at = out.size() + count_in;
      out.append(lines, static_cast<std::size_t>(p - lines));
    } else {
      out.append("BEGIN:VEVENT\r\nUID:");
      // Sixteen hex digits, a '-', the count and "@mekuri": never folded.
      char hex[16];
      for (int i = 15; i >= 0; --i, hash >>= 4) hex[i] = "0123456789abcdef"[hash & 15];
      out.append(hex, sizeof hex);
      out += '-';
      count_at = out.size();
      out.append("0@mekuri\r\n");
      out.append(stamp_line_);
      line.assign("DTSTART");
      if (timed) {
        append_dated(day, span->start(), line);
      } else {
        line.append(";VALUE=DATE:");
        append_date(line, day);
      }
      append_ical_line(out, line);
      if (!timed) {
        line.assign("DTEND;VALUE=DATE:");
        append_date(line, day_after(day));
        append_ical_line(out, line);
      } else if (!span->end()) {
        // No end is an end at the start (RFC 5545), said outright for the
        // clients that would give it an hour.
        out.append("DURATION:PT0S\r\n");
      } else {
        line.assign("DTEND");
        append_dated(add_days(day, span->end_days()), *span->end(), line);
        append_ical_line(out, line);
      }
      if (!rule.empty()) {
        line.assign("RRULE:");
        line.append(rule);
        append_ical_line(out, line);
      }
    }
    line.assign("SUMMARY:");
    append_ical_text(line, text);
    append_ical_line(out, line);
    if (e.important) out.append("PRIORITY:1\r\n");
    out.append("END:VEVENT\r\n");
    return Refusal::none;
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
  // The end of a year's months, the same for every entry of that year: each
  // thread keeps the few years it met. The library is asked under a lock
  // (its zones fill their tables of changes as they are asked).
  const std::string& until_of(const ScheduleEntry& e, bool timed, EventScratch& scratch) const {
    static const std::string none;
    if (group_of(e.shape) != ShapeGroup::full_date || e.entry_month != 0) return none;
    auto& known = timed ? scratch.untils : scratch.date_untils;
    for (const auto& [year, until] : known) {
      if (year == e.entry_year) return until;
    }
    std::string until;
    {
      const std::lock_guard<std::mutex> hold(library_lock_);
      until = mekuri::until_of(e, timed, ical_, zone_, by_offset_ ? &rules_ : nullptr);
    }
    known.emplace_back(e.entry_year, std::move(until));
    return known.back().second;
  }

  // The rest of a DTSTART or DTEND in the local zone: with its TZID, in UTC
  // when that is the zone, or floating when the zone is not known.
  // The same written at `p`, which has room for it.
  char* put_dated(char* p, const DayRecord& day, ClockTime at) const {
    std::memcpy(p, tzid_parameter_.data(), tzid_parameter_.size());
    p += tzid_parameter_.size();
    *p++ = ':';
    if (by_offset_) {
      const DayRecord utc = in_utc(day, at);
      p = put_date_time(p, utc, utc.hour, utc.minute);
    } else {
      p = put_date_time(p, day, at.hour, at.minute);
    }
    if (utc_) *p++ = 'Z';
    return p;
  }
  void append_dated(const DayRecord& day, ClockTime at, std::string& line) const {
    line.append(tzid_parameter_);
    line += ':';
    if (by_offset_) {
      const DayRecord utc = in_utc(day, at);
      append_date_time(line, utc, utc.hour, utc.minute);
    } else {
      append_date_time(line, day, at.hour, at.minute);
    }
    if (utc_) line += 'Z';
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
  std::string tzid_parameter_;  // ";TZID=..." before a local time, or nothing
  // A TZID parameter and a rule up to these lengths fold no line of theirs
  // (a DTSTART with its date-time, an RRULE, under 73 octets).
  static constexpr std::size_t short_tzid = 48;
  static constexpr std::size_t short_rule = 66;
  std::string stamp_line_;
  mutable std::mutex library_lock_;
};

// Room in `text` (empty) for `size` bytes, and not twice that: a block's
// buffers, kept from one block to the next, are most of the export's memory.
void keep_room(std::string& text, std::size_t size) {
  if (text.capacity() >= size) return;
  std::string room;
  room.reserve(size + size / 16);
  text.swap(room);
}

// A piece of a block of the file as the reader hands it over: whole lines
// as they stand (each with its line feed), or one line as next_line gave
// it, or a line too long to keep, of which only that is known.
struct Piece {
  enum class Kind : std::uint8_t { lines, line, too_long };
  std::size_t begin = 0;
  std::size_t end = 0;
  Kind kind = Kind::lines;
  bool utf8 = true;  // no byte that is no UTF-8 read yet when it was read
  bool with_cr = false;
};

// What the writer does at one line of a block, in the file's order.
// Small, since the writer reads every one another thread wrote.
struct Note {
  enum class Kind : std::uint8_t { too_long, messages, event };
  static constexpr std::uint32_t no_event = 0xffffffffu;
  Kind kind = Kind::event;
  bool utf8 = true;
  bool utf8_text = false;  // a text outside ASCII written as UTF-8
  Refusal why = Refusal::none;
  std::uint32_t line = 0;  // counted from the block's first
  std::uint64_t hash = 0;
  // An event's: where its count goes in the block's output, or no_event;
  // and the count, once the line's group has counted it. A line's
  // messages: the first of them in the block's, and how many.
  std::uint32_t at = no_event;
  std::uint32_t messages = 0;
};
static_assert(sizeof(Note) <= 24);

// A block of the file on its way: read, written as events, handed to the
// writer. Its buffers are kept for the next block it holds.
struct Block {
  std::string in;
  std::vector<Piece> pieces;
  std::size_t lines = 0;
  std::string out;
  std::vector<Note> notes;
  std::vector<std::string> messages;
};

// The repeat counts are kept in groups by the hashes' top bits: a group
// counts the events of its hashes block after block in the file's order,
// but the groups count apart, on whichever threads are free.
constexpr std::size_t count_groups = 4;

std::size_t count_group_of(std::uint64_t h) { return static_cast<std::size_t>(h >> 62); }

// What passes over a regular file before the export learn of its lines, so
// that the export need not keep every line's hash: a line met once is never
// counted, only the few that may come again are. A filter holds two bits a
// slot for the hashes that fall in it: none yet, one line, more lines; and,
// during the export, one line that has been written (`taken`). A later
// filter holds, in slots of its own, only the lines of slots that had more,
// so that lines which only shared a slot are told apart there.
//
// The slots of each counting group lie apart, whole words each: the export
// changes a group's slots on the one thread that counts it.
class LineFilter {
 public:
  enum class State : std::uint8_t { none, once, taken, more };

  LineFilter(std::size_t slots, int level)
      : group_slots_(std::max<std::size_t>((slots / count_groups + 31) / 32 * 32, 32)),
        words_(group_slots_ / 32 * count_groups),
        mix_(mixes[static_cast<std::size_t>(level) % std::size(mixes)]) {}

  // A line of a first pass, on any thread; whether its slot had one before.
  bool see(std::uint64_t h) {
    const auto [word, bit] = where(h);
    if ((words_[word].fetch_or(bit, std::memory_order_relaxed) & bit) == 0) return false;
    if ((words_[word].load(std::memory_order_relaxed) & (bit << 1)) == 0) {
      words_[word].fetch_or(bit << 1, std::memory_order_relaxed);
    }
    return true;
  }
  State state(std::uint64_t h) const {
    const auto [word, bit] = where(h);
    const std::uint64_t w = words_[word].load(std::memory_order_relaxed);
    const bool one = (w & bit) != 0;
    const bool two = (w & (bit << 1)) != 0;
    return one ? (two ? State::more : State::once) : (two ? State::taken : State::none);
  }
  // A slot of one line, that line written.
  void take(std::uint64_t h) {
    const auto [word, bit] = where(h);
    words_[word].store(words_[word].load(std::memory_order_relaxed) ^ (bit | bit << 1),
                       std::memory_order_relaxed);
  }
  void expect(std::uint64_t h) const { __builtin_prefetch(&words_[where(h).first]); }
  std::size_t slots_with_more() const {
    std::size_t n = 0;
    for (const auto& word : words_) {
      const std::uint64_t w = word.load(std::memory_order_relaxed);
      n += static_cast<std::size_t>(std::popcount(w & (w >> 1) & 0x5555555555555555ull));
    }
    return n;
  }

 private:
  // Each filter spreads the hashes its own way, lest the lines that shared a
  // slot in one share it in the next.
  static constexpr std::uint64_t mixes[] = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full,
                                            0x165667b19e3779f9ull, 0xd6e8feb86659fd93ull};
  std::pair<std::size_t, std::uint64_t> where(std::uint64_t h) const {
    const std::uint64_t mixed = (h ^ (h >> 31)) * mix_;
    const std::size_t slot = count_group_of(h) * group_slots_ +
                             static_cast<std::size_t>(((mixed >> 32) * group_slots_) >> 32);
    return {slot / 32, std::uint64_t{1} << (slot % 32 * 2)};
  }

  std::size_t group_slots_;
  std::vector<std::atomic<std::uint64_t>> words_;
  std::uint64_t mix_;
};

// The filters of a file, first to last, and what the export found in them.
struct LineFilters {
  std::vector<LineFilter> levels;
  std::size_t may_repeat = 0;  // lines in slots of more in the last: the most the tables keep
  std::atomic<bool> changed{false};
};

// How often `h` came before in the file's order, counting in `seen` only
// what the filters cannot rule out. A slot of one line holds a line met
// once: 0, and the slot marked as written. A line where the first passes
// saw none is new since (the file changed): counted. A second line in a
// slot of one can only be new too; that slot's first line was written
// with 0 and is not in the table, so whatever it was, this one is counted
// from 1: no UID is written twice, though one may differ from the next
// export's, which is told.
int count_line(LineFilters* filters, Repeats& seen, std::uint64_t h) {
  if (filters != nullptr) {
    for (LineFilter& level : filters->levels) {
      switch (level.state(h)) {
        case LineFilter::State::none:
          return seen.count(h);
        case LineFilter::State::once:
          level.take(h);
          return 0;
        case LineFilter::State::taken:
          filters->changed.store(true, std::memory_order_relaxed);
          return 1 + seen.count(h);
        case LineFilter::State::more:
          break;
      }
    }
  }
  return seen.count(h);
}

// The hash of a line read in pieces, as the reader puts it together:
// without its carriage returns.
struct OpenLine {
  std::uint64_t hash = 14695981039346656037ull;
  std::size_t length = 0;  // without the carriage returns
  bool any = false;
};

// Bytes of the line in `open`; a Ctrl-Z ends the reader's file, so the
// line up to it is handed to `each` as one too. A line past the reader's
// longest is no entry, whatever its hash: the rest of it is passed over,
// and a file of one line without end costs no more than reading it.
template <class Each>
std::size_t fold_line(OpenLine& open, const char* from, const char* to, Each& each) {
  open.any = open.any || from != to;
  std::size_t counted = 0;
  for (const char* p = from; p < to && open.length <= longest_checked_line; ++p) {
    if (*p == '\r') continue;
    if (*p == '\x1a') counted += each(open.hash) ? 1 : 0;
    open.hash = (open.hash ^ static_cast<unsigned char>(*p)) * 1099511628211ull;
    ++open.length;
  }
  return counted;
}

// The lines of a run of whole lines (each with its line feed) as the export
// reads them, without their carriage returns, and their hashes. The lines
// that held a carriage return are copied into room made for all of them at
// once, so that the views into it stay where they point.
class SplitLines {
 public:
  void split(std::string_view bytes, bool with_cr) {
    views.clear();
    without_cr_.clear();
    if (with_cr) without_cr_.reserve(bytes.size());
    for (std::size_t from = 0; from < bytes.size();) {
      const auto* nl =
          static_cast<const char*>(std::memchr(bytes.data() + from, '\n', bytes.size() - from));
      const auto to = static_cast<std::size_t>(nl - bytes.data());
      std::string_view line = bytes.substr(from, to - from);
      from = to + 1;
      if (with_cr && line.find('\r') != std::string_view::npos) {
        const std::size_t start = without_cr_.size();
        for (const char c : line) {
          if (c != '\r') without_cr_ += c;
        }
        line = std::string_view(without_cr_).substr(start);
      }
      views.push_back(line);
    }
    hashes.resize(views.size());
    line_hashes(views.data(), views.size(), hashes.data());
  }

  std::vector<std::string_view> views;
  std::vector<std::uint64_t> hashes;

 private:
  std::string without_cr_;
};

// Hashes whole lines (each with its line feed) as the reader splits them.
// The lines after a Ctrl-Z, which the reader never reads, are hashed as
// well: a filter that holds more lines than the export meets only keeps a
// few more in its tables.
class ChunkHasher {
 public:
  template <class Each>
  std::size_t hash(const char* from, const char* to, Each& each) {
    const auto size = static_cast<std::size_t>(to - from);
    lines_.split(std::string_view(from, size), std::memchr(from, '\r', size) != nullptr);
    const std::vector<std::uint64_t>& hashes = lines_.hashes;
    std::size_t counted = 0;
    // The filter's words of the next few lines are fetched while one is
    // set: a miss a line, one after another, would cost more than hashing.
    constexpr std::size_t ahead = 16;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
      if (i + ahead < hashes.size()) each.expect(hashes[i + ahead]);
      counted += each(hashes[i]) ? 1 : 0;
    }
    if (const void* z = std::memchr(from, '\x1a', size)) {
      const auto* at = static_cast<const char*>(z);
      const void* nl = memrchr(from, '\n', static_cast<std::size_t>(at - from));
      OpenLine open;
      counted += fold_line(open, nl != nullptr ? static_cast<const char*>(nl) + 1 : from, at, each);
      counted += each(open.hash) ? 1 : 0;
    }
    return counted;
  }

 private:
  SplitLines lines_;
};

// One pass over `source`, each line's hash handed to `each` (on any of
// `workers` threads, several at once, or on the caller's with none): the
// caller reads chunks of `chunk` bytes, hashes the lines that cross from
// one into the next, and leaves the whole lines between to the workers.
// `each.expect` is told of a line a few before its turn. Returns how many
// times `each` said true, or -1 when the file could not be read to its end.
template <class Each>
long long hash_lines(ByteSource& source, int workers, std::size_t chunk, Each& each) {
  const std::size_t slots = static_cast<std::size_t>(std::max(workers, 0)) + 2;
  std::vector<std::unique_ptr<char[]>> buffers(slots);
  struct Work {
    const char* from = nullptr;
    const char* to = nullptr;
  };
  std::vector<Work> queue(slots);
  std::vector<std::size_t> free_buffers;
  for (std::size_t i = 0; i < slots; ++i) free_buffers.push_back(i);
  std::mutex lock;
  std::condition_variable can_read, can_hash;
  std::vector<std::size_t> ready;  // buffers whose lines wait for a worker
  bool at_end = false;
  std::size_t counted = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i) {
    threads.emplace_back([&] {
      ChunkHasher hasher;
      std::unique_lock<std::mutex> hold(lock);
      for (;;) {
        can_hash.wait(hold, [&] { return !ready.empty() || at_end; });
        if (ready.empty()) return;
        const std::size_t mine = ready.back();
        ready.pop_back();
        hold.unlock();
        const std::size_t n = hasher.hash(queue[mine].from, queue[mine].to, each);
        hold.lock();
        counted += n;
        free_buffers.push_back(mine);
        can_read.notify_one();
      }
    });
  }
  ChunkHasher own;
  OpenLine open;
  bool first = true;
  bool read_all = true;
  for (;;) {
    std::size_t b = 0;
    {
      std::unique_lock<std::mutex> hold(lock);
      can_read.wait(hold, [&] { return !free_buffers.empty(); });
      b = free_buffers.back();
      free_buffers.pop_back();
    }
    if (!buffers[b]) buffers[b] = std::make_unique<char[]>(chunk);
    char* const buffer = buffers[b].get();
    std::size_t got = 0;
    while (got < chunk) {
      int error = 0;
      const long n = source.read(buffer + got, chunk - got, error);
      if (n < 0) read_all = false;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    const char* from = buffer;
    const char* const end = buffer + got;
    if (first && std::string_view(buffer, got).starts_with("\xEF\xBB\xBF")) from += 3;
    first = false;
    const auto* first_nl =
        static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    Work work;
    std::size_t own_count = 0;
    if (first_nl == nullptr) {
      own_count += fold_line(open, from, end, each);
    } else {
      own_count += fold_line(open, from, first_nl, each);
      own_count += each(open.hash) ? 1 : 0;
      open = {};
      const auto* last_nl = static_cast<const char*>(
          memrchr(first_nl, '\n', static_cast<std::size_t>(end - first_nl)));
      own_count += fold_line(open, last_nl + 1, end, each);
      work = {first_nl + 1, last_nl + 1};
    }
    const bool more = got == chunk && read_all;
    const std::lock_guard<std::mutex> hold(lock);
    counted += own_count;
    if (work.from == work.to) {
      free_buffers.push_back(b);
    } else if (workers == 0) {
      counted += own.hash(work.from, work.to, each);
      free_buffers.push_back(b);
    } else {
      queue[b] = work;
      ready.push_back(b);
      can_hash.notify_one();
    }
    if (!more) {
      at_end = true;
      can_hash.notify_all();
      break;
    }
  }
  for (std::thread& t : threads) t.join();
  if (open.any && each(open.hash)) ++counted;
  return read_all ? static_cast<long long>(counted) : -1;
}

constexpr std::size_t few_lines = 16 * 1024;

// The filters of the file at `path`, read again in as many passes as make
// the tables small; nothing when it cannot be read again whole.
std::unique_ptr<LineFilters> filter_lines(FileSystem& files, const std::string& path,
                                          long long size, int workers, const ExportWork& work) {
  if (work.first_passes <= 0) return nullptr;
  auto filters = std::make_unique<LineFilters>();
  filters->levels.reserve(static_cast<std::size_t>(work.first_passes));
  // About four slots a line of fifty bytes, but not past a megabyte: a file
  // of a few long lines would fill few of them, and each page it touches
  // counts. Each later filter has four slots for each line the one before
  // could not rule out, however many lines it took to find them.
  constexpr std::size_t most_first_slots = std::size_t{4} << 20;
  std::size_t slots = work.filter_slots != 0
                          ? work.filter_slots
                          : std::min(static_cast<std::size_t>(size / 12), most_first_slots);
  for (int level = 0; level < work.first_passes; ++level) {
    int error = 0;
    std::unique_ptr<ByteSource> source = files.open(path, error, OpenAs::regular);
    if (!source) return nullptr;
    LineFilter& filter = filters->levels.emplace_back(slots, level);
    // Only the lines every filter before had slots of more for.
    struct See {
      LineFilters& filters;
      LineFilter& filter;
      void expect(std::uint64_t h) const { filters.levels.front().expect(h); }
      bool operator()(std::uint64_t h) const {
        for (std::size_t i = 0; i + 1 < filters.levels.size(); ++i) {
          if (filters.levels[i].state(h) != LineFilter::State::more) return false;
        }
        return filter.see(h);
      }
    } see{*filters, filter};
    const long long again =
        hash_lines(*source, workers, std::max<std::size_t>(work.first_pass_chunk, 4), see);
    if (again < 0) return nullptr;
    // Every line of a slot of more: the first of each, and those after it.
    filters->may_repeat = filter.slots_with_more() + static_cast<std::size_t>(again);
    // A few lines more to rule out cost less in a table than another pass.
    if (work.filter_slots == 0) {
      if (filters->may_repeat < few_lines) break;
      slots = filters->may_repeat * 4;
    }
  }
  return filters;
}

void count_block(Block& block, std::size_t group, Repeats& seen, LineFilters* filters) {
  // The slots of the next few events are fetched while one is counted.
  constexpr std::size_t ahead = 16;
  std::array<std::size_t, ahead> next{};
  std::size_t queued = 0;
  std::size_t done = 0;
  const auto take = [&](std::size_t i) {
    Note& note = block.notes[i];
    note.messages = static_cast<std::uint32_t>(count_line(filters, seen, note.hash));
  };
  for (std::size_t i = 0; i < block.notes.size(); ++i) {
    const Note& note = block.notes[i];
    if (note.kind != Note::Kind::event || count_group_of(note.hash) != group) continue;
    if (filters != nullptr && !filters->levels.empty()) {
      filters->levels.front().expect(note.hash);
    } else {
      seen.expect(note.hash);
    }
    if (queued - done == ahead) take(next[done++ % ahead]);
    next[queued++ % ahead] = i;
  }
  while (done < queued) take(next[done++ % ahead]);
}

// Writes the events of blocks; one a thread.
class BlockFormatter {
 public:
  BlockFormatter(const Exporter& exporter, const char* charset)
      : exporter_(exporter), charset_(charset) {}

  void format(Block& block) {
    block.out.clear();
    // Most events are four or five times their line: room for that at once,
    // not twice it by doubling (which reserve() does past the capacity).
    keep_room(block.out, block.in.size() / 2 * 9);
    block.notes.clear();
    block.messages.clear();
    std::uint32_t number = 0;
    for (const Piece& piece : block.pieces) {
      const std::string_view bytes(block.in.data() + piece.begin, piece.end - piece.begin);
      switch (piece.kind) {
        case Piece::Kind::too_long:
          block.notes.push_back({.kind = Note::Kind::too_long, .line = number++});
          break;
        case Piece::Kind::line:
          line(bytes, line_hash(bytes), number++, piece.utf8, block);
          break;
        case Piece::Kind::lines: {
          lines_.split(bytes, piece.with_cr);
          for (std::size_t i = 0; i < lines_.views.size(); ++i) {
            line(lines_.views[i], lines_.hashes[i], number++, piece.utf8, block);
          }
          break;
        }
      }
    }
    block.lines = number;
  }

 private:
  std::string_view decoded(std::string_view bytes, bool utf8) {
    if (utf8) return bytes;
    if (!decoder_) decoder_ = std::make_unique<Cp932Decoder>(charset_);
    undecoded_.clear();
    decoder_->decode(bytes, undecoded_);
    return undecoded_;
  }

  void line(std::string_view raw, std::uint64_t h, std::uint32_t number, bool utf8, Block& block) {
    std::optional<ScheduleEntry> e = split_entry_line(raw);
    if (!e) return;  // no entry: a comment, say
    parse_date_field(*e);
    const std::optional<DayRecord> day =
        e->shape == EntryShape::none ? std::nullopt : first_days_.of(*e);
    if (!day) {
      const auto show = [&](std::string_view bytes) {
        std::string shown;
        append_visible(decoded(bytes, utf8), shown);
        return shown;
      };
      std::vector<std::string> messages = check_line(raw, make_day(first_year, 1, 1), show);
      if (messages.empty()) messages.push_back("どの日にも出ない行だから、書き出さないわ。");
      Note note{.kind = Note::Kind::messages, .line = number};
      note.at = static_cast<std::uint32_t>(block.messages.size());
      note.messages = static_cast<std::uint32_t>(messages.size());
      for (std::string& m : messages) block.messages.push_back(std::move(m));
      block.notes.push_back(note);
      return;
    }
    const std::string_view bytes = e->entry_text;
    Note note{.kind = Note::Kind::event, .utf8 = utf8, .line = number, .hash = h};
    note.utf8_text =
        utf8 && std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
    // What is read is UTF-8 (the file's, or Shift-JIS decoded), so a text
    // without controls is shown as it stands.
    const std::string_view text = decoded(bytes, utf8);
    std::string_view shown = text;
    if (has_controls(text)) {
      visible_.clear();
      append_visible(text, visible_);
      shown = visible_;
    }
    std::size_t count_at = std::string::npos;
    note.why = exporter_.add(*e, *day, shown, h, scratch_, block.out, count_at);
    if (count_at != std::string::npos) note.at = static_cast<std::uint32_t>(count_at);
    block.notes.push_back(note);
  }

  const Exporter& exporter_;
  const char* charset_;
  std::unique_ptr<Cp932Decoder> decoder_;
  EventScratch scratch_;
  FirstDays first_days_;
  SplitLines lines_;
  std::string undecoded_;
  std::string visible_;
};

// Hands the blocks' events and messages on in the file's order: what only
// that order decides (the line numbers, the repeat counts of the UIDs, where
// the file turned out to be Shift-JIS) is decided here.
class BlockWriter {
 public:
  BlockWriter(const std::string& path, Console& console, Console& errors)
      : path_(path), console_(console), errors_(errors) {}

  void write(const Block& block) {
    std::size_t from = 0;
    for (const Note& note : block.notes) {
      const std::size_t number = first_line_ + note.line;
      switch (note.kind) {
        case Note::Kind::too_long:
          tell_line(number, format("この行は %zu バイトより長いから、読み飛ばしたわ。",
                                   longest_checked_line));
          break;
        case Note::Kind::messages:
          for (std::size_t m = 0; m < note.messages; ++m) {
            tell_line(number, block.messages[note.at + m]);
          }
          break;
        case Note::Kind::event: {
          if (!note.utf8 && !turned_) {
            turned_ = true;
            if (last_utf8_text_ != 0) {
              tell_line(number,
                        format("この辺りで UTF-8 でない字があったから、ここからは Shift-JIS "
                               "として書き出したわ。%zu 行目までは UTF-8 として書き出したから、"
                               "ファイルを一つの文字コードにそろえてね。",
                               last_utf8_text_));
            }
          }
          if (note.utf8_text) last_utf8_text_ = number;
          const std::uint32_t count = note.messages;
          if (note.why != Refusal::none) tell_line(number, refusal_text(note.why));
          if (count != 0 && note.at != Note::no_event) {
            console_.print_bytes(std::string_view(block.out).substr(from, note.at - from));
            digits_.clear();
            append_number(digits_, count);
            console_.print_bytes(digits_);
            from = note.at + 1;
          }
          break;
        }
      }
    }
    console_.print_bytes(std::string_view(block.out).substr(from));
    first_line_ += block.lines;
  }

 private:
  void tell_line(std::size_t number, std::string_view message) {
    std::string text = format("%s:%zu: ", path_.c_str(), number);
    text.append(message);
    tell(errors_, text);
  }

  const std::string& path_;
  Console& console_;
  Console& errors_;
  std::size_t first_line_ = 1;
  std::size_t last_utf8_text_ = 0;  // the last line whose text was written as UTF-8
  bool turned_ = false;
  std::string digits_;
};

// The next block of the file, of about `size` bytes (more when one line is
// longer); false when the file had no more.
bool read_block(ScheduleFile& file, std::size_t size, Block& block) {
  block.in.clear();
  // A block is a line longer than `size` at most, which seldom comes.
  keep_room(block.in, size + 256);
  block.pieces.clear();
  while (block.in.size() < size) {
    bool with_cr = false;
    const std::string_view lines = file.whole_lines(size - block.in.size(), with_cr);
    Piece piece{.begin = block.in.size(), .utf8 = file.no_utf8_error_yet()};
    if (!lines.empty()) {
      piece.with_cr = with_cr;
      block.in.append(lines);
    } else {
      std::string_view raw;
      if (!file.next_line(raw)) break;
      piece.utf8 = file.no_utf8_error_yet();
      if (file.line_too_long()) {
        piece.kind = Piece::Kind::too_long;
      } else {
        piece.kind = Piece::Kind::line;
        block.in.append(raw);
      }
    }
    piece.end = block.in.size();
    block.pieces.push_back(piece);
    // A line too long to keep took a megabyte or more to read, and holds
    // nothing: what it is told goes on at once.
    if (piece.kind == Piece::Kind::too_long) break;
  }
  return !block.pieces.empty();
}

// Reads on the caller's thread, writes the events of the blocks on
// `workers` threads, which count them too, and hands them on in order on
// one more; at most `slots` blocks are on their way at once, so memory stays
// that of a few blocks whatever the file's size. The first two blocks are
// read already.
void export_on_threads(ScheduleFile& file, std::size_t block_size, int workers,
                       const Exporter& exporter, BlockWriter& writer, LineFilters* filters,
                       Block first, Block second) {
  const std::size_t slots = static_cast<std::size_t>(workers) + 4;
  std::vector<Block> blocks(slots);
  blocks[0] = std::move(first);
  blocks[1] = std::move(second);
  std::vector<char> formatted(slots, 0);
  std::mutex lock;  // guards the counters and flags below, not the blocks
  std::condition_variable can_read, can_format, can_write;
  std::size_t read = 2, taken = 0, written = 0;
  bool at_end = false;
  struct Group {
    std::mutex counting;   // held by the one thread counting the group
    std::size_t next = 0;  // the first block it has not counted
    Repeats seen;
  };
  std::array<Group, count_groups> groups;
  if (filters != nullptr) {
    for (Group& g : groups) g.seen.expect_in_all(filters->may_repeat);
  }
  const auto counted = [&](std::size_t block) {
    return std::all_of(groups.begin(), groups.end(),
                       [&](const Group& g) { return g.next > block; });
  };
  // Counts what the group can, unless another thread does; looks again after
  // letting go, for a block that was formatted while it held on.
  const auto count_for = [&](Group& group) {
    for (;;) {
      std::unique_lock<std::mutex> counting(group.counting, std::try_to_lock);
      if (!counting.owns_lock()) return;
      for (;;) {
        std::size_t b = 0;
        {
          const std::lock_guard<std::mutex> hold(lock);
          b = group.next;
          if (b >= read || formatted[b % slots] == 0) break;
        }
        count_block(blocks[b % slots], static_cast<std::size_t>(&group - groups.data()), group.seen,
                    filters);
        const std::lock_guard<std::mutex> hold(lock);
        ++group.next;
        if (b == written && counted(b)) can_write.notify_one();
      }
      counting.unlock();
      const std::lock_guard<std::mutex> hold(lock);
      if (group.next >= read || formatted[group.next % slots] == 0) return;
    }
  };

  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i) {
    threads.emplace_back([&] {
      BlockFormatter formatter(exporter, file.charset());
      std::unique_lock<std::mutex> hold(lock);
      for (;;) {
        can_format.wait(hold, [&] { return taken < read || at_end; });
        if (taken == read) return;
        const std::size_t mine = taken++;
        hold.unlock();
        formatter.format(blocks[mine % slots]);
        hold.lock();
        formatted[mine % slots] = 1;
        hold.unlock();
        for (Group& group : groups) count_for(group);
        hold.lock();
      }
    });
  }
  threads.emplace_back([&] {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      can_write.wait(hold, [&] {
        return (written < read && formatted[written % slots] != 0 && counted(written)) ||
               (at_end && written == read);
      });
      if (written == read) return;
      hold.unlock();
      writer.write(blocks[written % slots]);
      hold.lock();
      formatted[written % slots] = 0;
      ++written;
      can_read.notify_one();
    }
  });

  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock);
      can_read.wait(hold, [&] { return read - written < slots; });
    }
    const bool more = read_block(file, block_size, blocks[read % slots]);
    const std::lock_guard<std::mutex> hold(lock);
    if (!more) {
      at_end = true;
      can_format.notify_all();
      can_write.notify_one();
      break;
    }
    ++read;
    can_format.notify_one();
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace

std::vector<std::uint64_t> first_pass_hashes(ByteSource& source, int workers, std::size_t chunk) {
  std::mutex lock;
  std::vector<std::uint64_t> hashes;
  struct Keep {
    std::mutex& lock;
    std::vector<std::uint64_t>& hashes;
    void expect(std::uint64_t) const {}
    bool operator()(std::uint64_t h) const {
      const std::lock_guard<std::mutex> hold(lock);
      hashes.push_back(h);
      return false;
    }
  } keep{lock, hashes};
  if (hash_lines(source, workers, std::max<std::size_t>(chunk, 4), keep) < 0) hashes.clear();
  std::sort(hashes.begin(), hashes.end());
  return hashes;
}

int export_workers() {
  // The threads this process may run on (taskset, a container's share),
  // not all the machine has: more workers than those only take turns.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int threads = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? CPU_COUNT(&allowed)
                          : static_cast<int>(std::thread::hardware_concurrency());
  return threads <= 1 ? 0 : std::min(threads, 8);
}

ExportEnd export_schedule(ScheduleFile& file, const std::string& path, const Zone& zone,
                          std::time_t now, CodeLoader* code, FileSystem* files, Console& console,
                          Console& errors, const ExportWork& work) {
  std::string error;
  const IcalLibrary* ical = ical_library(code, error);
  if (ical == nullptr) {
    tell(errors, error);
    return ExportEnd::no_library;
  }
  // Each entry is written as it is read, so that memory stays that of a
  // few blocks. Its encoding is decided on the bytes read so far: the whole
  // of a file of up to one block; a longer one whose later lines turn it
  // into Shift-JIS after UTF-8 texts were written is told.
  const Exporter out(*ical, zone, now);
  if (out.by_offset()) {
    tell(errors,
         "時間帯 (TZ) の名前が分からないから、時刻は UTC で書き出したわ（繰り返す予定は最初の日の"
         "時差で）。TZ=Asia/Tokyo のように名前で指定すると、その時間帯で書き出すわ。");
  }
  console.print_bytes(out.head());
  // A line without end (/dev/zero) is kept only to the check's length.
  file.limit_lines(longest_checked_line);
  BlockWriter writer(path, console, errors);
  const int workers = work.workers < 0 ? export_workers() : work.workers;
  const std::size_t block_size = std::max<std::size_t>(work.block_bytes, 1);
  // A file of one block (most are) is not worth a thread.
  Block first;
  Block second;
  const bool more = read_block(file, block_size, first) && read_block(file, block_size, second);
  // A regular file of more than two blocks is read before, to learn which of
  // its lines may come again: the table then keeps only those (a pipe, read
  // once, keeps every line's).
  std::unique_ptr<LineFilters> filters;
  if (more && files != nullptr && file.size() >= 0) {
    filters = filter_lines(*files, path, file.size(), workers, work);
  }
  if (workers > 0 && more) {
    export_on_threads(file, block_size, workers, out, writer, filters.get(), std::move(first),
                      std::move(second));
  } else {
    BlockFormatter formatter(out, file.charset());
    std::array<Repeats, count_groups> seen;
    if (filters) {
      for (Repeats& r : seen) r.expect_in_all(filters->may_repeat);
    }
    const auto write = [&](Block& block) {
      formatter.format(block);
      for (std::size_t g = 0; g < count_groups; ++g) count_block(block, g, seen[g], filters.get());
      writer.write(block);
    };
    if (!first.pieces.empty()) write(first);
    if (more) {
      do {
        write(second);
      } while (read_block(file, block_size, second));
    }
  }
  console.print_bytes(Exporter::tail);
  const bool closed = file.close();
  if (filters && filters->changed.load()) {
    tell(errors, path +
                     ": 書き出している間にファイルが変わったから、同じ行のいくつかは前と違う UID "
                     "になったかもしれないわ。もう一度書き出してね。");
    return ExportEnd::changed;
  }
  return closed ? ExportEnd::written : ExportEnd::close_failed;
}

}  // namespace mekuri
