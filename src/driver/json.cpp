#include "driver/json.h"

#include <nlohmann/json.hpp>

#include "console/numbers.h"
#include "dates/header.h"
#include "lists/lists.h"

namespace mekuri {

namespace {

using json = nlohmann::ordered_json;

std::string iso_date(const DayRecord& d) {
  std::string out;
  append_number(out, d.year, 4, true);
  out += '-';
  append_02d(out, d.month);
  out += '-';
  append_02d(out, d.day);
  return out;
}

json clock_time(int hour, int minute) {
  if (hour < 0) return nullptr;
  std::string out;
  append_times(out, hour, minute, -1, -1);
  return out;
}

// What every entry tells: its date field as written, its text, its times,
// where it comes from.
json entry_object(const ScheduleEntry& e, ScheduleFile& file, std::string_view source) {
  json o;
  o["form"] = std::string(file.decoded_text(e.date_field));
  o["text"] = std::string(file.decoded_text(e.entry_text));
  o["start"] = clock_time(e.start_hour, e.start_minute);
  o["end"] = clock_time(e.end_hour, e.end_minute);
  o["source"] = std::string(source);
  return o;
}

// A calendar's entry: no date field, its calendar's path and the line of
// its event there.
json calendar_entry_object(const CalendarEntry& c) {
  json o;
  o["form"] = nullptr;
  o["text"] = c.text;
  o["start"] = clock_time(c.start_hour, c.start_minute);
  o["end"] = clock_time(c.end_hour, c.end_minute);
  o["source"] = std::string(c.source);
  o["line"] = c.line;
  return o;
}

std::optional<DayRecord> next_date_of(const ScheduleEntry& e, const DayRecord& now) {
  return next_day_on(e, now);
}
std::optional<DayRecord> next_date_of(const CalendarEntry& c, const DayRecord&) { return c.date; }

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

}  // namespace

std::string digest_json(const DigestLines& lines, ScheduleFile& file, std::string_view source,
                        const DayRecord& now, HolidaySource holidays, std::string_view saying) {
  json doc;
  doc["version"] = std::string(version_text);
  doc["date"] = iso_date(now);
  doc["time"] = clock_time(now.hour, now.minute);
  doc["weekday"] = std::string(weekday_kanji(now.weekday));
  const std::string_view holiday = find_holiday(now.year, now.month, now.day, holidays);
  doc["holiday"] = holiday.empty() ? json(nullptr) : json(std::string(holiday));

  // `fill` adds what a list tells beyond the entry.
  auto each = [&](ListKind kind, auto&& fill) {
    json list = json::array();
    DigestLines::for_each_entry(lines.list(kind), [&](const ScheduleEntry& e) {
      json o = entry_object(e, file, source);
      fill(e, o);
      list.push_back(std::move(o));
    });
    for (const CalendarEntry& c : lines.calendar_list(kind)) {
      json o = calendar_entry_object(c);
      fill(c, o);
      list.push_back(std::move(o));
    }
    return list;
  };
  doc["important"] = each(ListKind::important, [&](const auto& e, json& o) {
    const std::optional<DayRecord> next = next_date_of(e, now);
    o["next_date"] = next ? json(iso_date(*next)) : json(nullptr);
    o["days_until"] = next ? json((to_sys_days(*next) - to_sys_days(now)).count()) : json(nullptr);
  });
  doc["today"] = each(ListKind::today, [&](const auto& e, json& o) {
    if (e.start_hour < 0) {
      o["state"] = nullptr;
      o["minutes_left"] = nullptr;
      return;
    }
    o["state"] = state_name(state_of(now, e.start_hour, e.start_minute, e.end_hour, e.end_minute));
    o["minutes_left"] = minutes_left(now, e.start_hour, e.start_minute, e.end_hour, e.end_minute);
  });
  doc["tomorrow"] = each(ListKind::tomorrow, [](const auto&, json&) {});
  std::string text(saying);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  doc["saying"] = text;
  // Bytes that are no UTF-8 cannot reach here (the file's are U+FFFD by
  // now), and the library would replace them if they did.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace mekuri
