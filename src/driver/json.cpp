#include "driver/json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "almanac/almanac.h"
#include "console/console.h"
#include "console/numbers.h"
#include "console/utf8.h"
#include "dates/header.h"
#include "lists/lists.h"

namespace mekuri {

namespace {

using json = nlohmann::ordered_json;

void append_iso_date(std::string& out, const DayRecord& d) {
  append_number(out, d.year, 4, true);
  out += '-';
  append_02d(out, d.month);
  out += '-';
  append_02d(out, d.day);
}

std::string iso_date(const DayRecord& d) {
  std::string out;
  append_iso_date(out, d);
  return out;
}

json clock_time(int hour, int minute) {
  std::string out;
  append_times(out, TimeSpan({hour, minute}));
  return out;
}

// One entry of a list as a JSON object, made in a buffer that is used again
// for the next: a list of a million entries allocates nothing per entry.
class JsonObject {
 public:
  void start() {
    out_.clear();
    out_.push_back('{');
  }
  void text(std::string_view name, std::string_view value) {
    key(name);
    append_string(value, false);
  }
  // A text of the schedule file, which the pass has found to be UTF-8 or
  // which was decoded into it, so only escaping is looked for.
  void file_text(std::string_view name, std::string_view value) {
    key(name);
    append_string(value, true);
  }
  void number(std::string_view name, long long value) {
    key(name);
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, static_cast<std::size_t>(end - digits));
  }
  void null(std::string_view name) {
    key(name);
    out_ += "null";
  }
  void date(std::string_view name, const DayRecord& day) {
    key(name);
    out_ += '"';
    append_iso_date(out_, day);
    out_ += '"';
  }
  void time(std::string_view name, const std::optional<ClockTime>& at) {
    if (!at) return null(name);
    key(name);
    out_ += '"';
    append_times(out_, TimeSpan(*at));
    out_ += '"';
  }
  std::string_view finish() {
    out_ += '}';
    return out_;
  }

 private:
  void key(std::string_view name) {
    // The program's own names, short and in no need of escaping: the
    // separator, the quoted name and the colon go in with one append.
    char piece[40];
    std::size_t n = 0;
    if (out_.size() > 1) piece[n++] = ',';
    piece[n++] = '"';
    const std::size_t length = std::min(name.size(), sizeof piece - 4);
    std::memcpy(piece + n, name.data(), length);
    n += length;
    piece[n++] = '"';
    piece[n++] = ':';
    out_.append(piece, n);
  }
  // A text between quotes as it stands when nothing in it needs escaping
  // and it is UTF-8 (a file's usual text); any other is escaped by the JSON
  // library, which also replaces bytes that make no character.
  void append_string(std::string_view value, bool known_utf8) {
    unsigned special = 0, high = 0;
    for (const char ch : value) {
      const auto c = static_cast<unsigned char>(ch);
      special |= static_cast<unsigned>(c < 0x20) | static_cast<unsigned>(c == '"') |
                 static_cast<unsigned>(c == '\\');
      high |= c & 0x80u;
    }
    if (special == 0 &&
        (high == 0 || known_utf8 || utf8_breaks_at(value) == std::string_view::npos)) {
      out_ += '"';
      out_ += value;
      out_ += '"';
      return;
    }
    out_ += json(std::string(value)).dump(-1, ' ', false, json::error_handler_t::replace);
  }

  std::string out_;
};

// What every entry tells: its date field as written (null for a
// calendar's), its text, its times, where it comes from (a calendar's with
// the line of its event there).
void entry_fields(JsonObject& o, const ListItem& item, ScheduleFile& file) {
  if (item.form != nullptr) {
    o.file_text("form", file.decoded_text(item.form->date_field));
    o.file_text("text", file.decoded_text(item.form->entry_text));
  } else {
    o.null("form");
    o.text("text", item.event->text);
  }
  o.time("start",
         item.span ? std::optional<ClockTime>(item.span->start()) : std::optional<ClockTime>());
  o.time("end", item.span ? item.span->end() : std::nullopt);
  o.text("source", item.source);
  if (item.form == nullptr) o.number("line", static_cast<long long>(item.line));
}

// The next day it is on: a line's found from its form, an event's as the
// calendar gave it.
std::optional<DayRecord> next_date_of(const ListItem& item, const DayRecord& now) {
  if (item.form != nullptr) return next_day_on(*item.form, now);
  return item.event->date;
}

constexpr const char* state_name(EntryState state) {
  switch (state) {
    case EntryState::upcoming:
      return "upcoming";
    case EntryState::running:
      return "running";
    case EntryState::done:
      break;
  }
  return "done";
}

json names(const std::vector<std::string_view>& list) {
  json out = json::array();
  for (std::string_view name : list) out.push_back(std::string(name));
  return out;
}

json minutes_time(const std::optional<int>& minutes) {
  if (!minutes) return nullptr;
  return clock_time(*minutes / 60 % 24, *minutes % 60);
}

// The page of the day, one object for the whole of it.
json almanac_object(const AlmanacDay& a) {
  json o;
  o["era"] = a.era.era.empty() ? json(nullptr) : json(std::string(a.era.era));
  o["era_year"] = a.era.era.empty() ? json(nullptr) : json(a.era.year);
  o["year_eto"] = a.year_eto;
  o["day_eto"] = a.day_eto;
  o["lunar"] = {{"year", a.lunar.year},
                {"month", a.lunar.month},
                {"leap", a.lunar.leap},
                {"day", a.lunar.day}};
  o["rokuyo"] = std::string(a.rokuyo);
  o["sekki"] = a.sekki.empty() ? json(nullptr) : json(std::string(a.sekki));
  o["zassetsu"] = names(a.zassetsu);
  o["kichijitsu"] = names(a.kichijitsu);
  o["moon_age"] = a.moon_age;
  o["sunrise"] = minutes_time(a.sunrise_minutes);
  o["sunset"] = minutes_time(a.sunset_minutes);
  o["zone"] = a.sun_zone;
  o["place"] = {{"lat", a.place.latitude}, {"lon", a.place.longitude}};
  return o;
}

// The document's top level, written member by member: a value whole, or an
// array whose elements are written one at a time.
class JsonStream {
 public:
  explicit JsonStream(Console& out) : out_(out) { out_.print_bytes("{"); }
  void member(std::string_view name, const json& value) {
    key(name);
    out_.print_bytes(value.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  // `each` is called with a function that writes one element, given as
  // JSON text.
  template <typename Each>
  void array(std::string_view name, Each&& each) {
    key(name);
    bool first = true;
    out_.print_bytes("[");
    each([&](std::string_view element) {
      out_.print_bytes(first ? "\n    " : ",\n    ");
      first = false;
      out_.print_bytes(element);
    });
    out_.print_bytes(first ? "]" : "\n  ]");
  }
  void end() { out_.print_bytes("\n}\n"); }

 private:
  void key(std::string_view name) {
    out_.print_bytes(first_ ? "\n  \"" : ",\n  \"");
    first_ = false;
    out_.print_bytes(name);
    out_.print_bytes("\": ");
  }

  Console& out_;
  bool first_ = true;
};

}  // namespace

void write_digest_json(Console& out, const DigestLines& lines, ScheduleFile& file,
                       std::string_view source, const DayRecord& now, HolidaySource holidays,
                       const Sky* sky, std::string_view saying, const AlmanacDay* almanac) {
  JsonStream doc(out);
  doc.member("version", std::string(version_text));
  doc.member("date", iso_date(now));
  doc.member("time", clock_time(now.hour, now.minute));
  doc.member("weekday", std::string(weekday_kanji(now.weekday)));
  const std::string_view holiday = find_holiday(now.year, now.month, now.day, holidays, sky);
  doc.member("holiday", holiday.empty() ? json(nullptr) : json(std::string(holiday)));
  // Further members of the top level (another section of the digest) go
  // here, each a doc.member() or a doc.array(); an entry's further fields go
  // into entry_fields() or its list's `fill`.

  JsonObject o;
  // `fill` adds what a list tells beyond the entry.
  auto each = [&](ListKind kind, auto&& fill) {
    return [&, kind](auto&& add) {
      lines.for_each_item(kind, source, [&](const ListItem& item) {
        o.start();
        entry_fields(o, item, file);
        fill(item);
        add(o.finish());
      });
    };
  };
  doc.array("important", each(ListKind::important, [&](const ListItem& item) {
              const std::optional<DayRecord> next = next_date_of(item, now);
              if (!next) {
                o.null("next_date");
                o.null("days_until");
                return;
              }
              o.date("next_date", *next);
              o.number("days_until", (to_sys_days(*next) - to_sys_days(now)).count());
            }));
  doc.array("today", each(ListKind::today, [&](const ListItem& item) {
              if (!item.span) {
                o.null("state");
                o.null("minutes_left");
                return;
              }
              const TimeFrame& frame = lines.frame();
              o.text("state", state_name(state_of(frame, *item.span, item.began_days_before)));
              o.number("minutes_left", minutes_left(frame, *item.span, item.began_days_before));
            }));
  doc.array("tomorrow", each(ListKind::tomorrow, [](const ListItem&) {}));
  std::string text(saying);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  doc.member("saying", text);
  doc.member("almanac", almanac != nullptr ? almanac_object(*almanac) : json(nullptr));
  doc.end();
}

}  // namespace mekuri
