#include "driver/json.h"

#include <nlohmann/json.hpp>

#include "almanac/almanac.h"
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

// What every entry tells: its date field as written, its text, its times.
json entry_object(const ScheduleEntry& e, ScheduleFile& file) {
  json o;
  o["form"] = std::string(file.decoded_text(e.date_field));
  o["text"] = std::string(file.decoded_text(e.entry_text));
  o["start"] = clock_time(e.start_hour, e.start_minute);
  o["end"] = clock_time(e.end_hour, e.end_minute);
  return o;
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
  o["place"] = {{"lat", a.place.latitude}, {"lon", a.place.longitude}};
  return o;
}

}  // namespace

std::string digest_json(const DigestLines& lines, ScheduleFile& file, const DayRecord& now,
                        HolidaySource holidays, std::string_view saying,
                        const AlmanacDay& almanac) {
  json doc;
  doc["version"] = std::string(version_text);
  doc["date"] = iso_date(now);
  doc["time"] = clock_time(now.hour, now.minute);
  doc["weekday"] = std::string(weekday_kanji(now.weekday));
  const std::string_view holiday = find_holiday(now.year, now.month, now.day, holidays);
  doc["holiday"] = holiday.empty() ? json(nullptr) : json(std::string(holiday));

  auto each = [&](ListKind kind, auto&& fill) {
    json list = json::array();
    DigestLines::for_each_entry(lines.list(kind), [&](const ScheduleEntry& e) {
      json o = entry_object(e, file);
      fill(e, o);
      list.push_back(std::move(o));
    });
    return list;
  };
  doc["important"] = each(ListKind::important, [&](const ScheduleEntry& e, json& o) {
    const std::optional<DayRecord> next = next_day_on(e, now);
    o["next_date"] = next ? json(iso_date(*next)) : json(nullptr);
    o["days_until"] = next ? json((to_sys_days(*next) - to_sys_days(now)).count()) : json(nullptr);
  });
  doc["today"] = each(ListKind::today, [&](const ScheduleEntry& e, json& o) {
    if (e.start_hour < 0) {
      o["state"] = nullptr;
      o["minutes_left"] = nullptr;
      return;
    }
    o["state"] = state_name(state_of(now, e.start_hour, e.start_minute, e.end_hour, e.end_minute));
    o["minutes_left"] = minutes_left(now, e.start_hour, e.start_minute, e.end_hour, e.end_minute);
  });
  doc["tomorrow"] = each(ListKind::tomorrow, [](const ScheduleEntry&, json&) {});
  std::string text(saying);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  doc["saying"] = text;
  doc["almanac"] = almanac_object(almanac);
  // Bytes that are no UTF-8 cannot reach here (the file's are U+FFFD by
  // now), and the library would replace them if they did.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace mekuri
