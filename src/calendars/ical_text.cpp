#include "calendars/ical_text.h"

#include <chrono>
#include <optional>

#include "console/utf8.h"

namespace mekuri {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_name(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (upper(line[i]) != name[i]) return false;
  }
  return line.size() == name.size() || line[name.size()] == ';' || line[name.size()] == ':';
}

bool is_line(std::string_view line, std::string_view exact) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.size() != exact.size()) return false;
  for (std::size_t i = 0; i < exact.size(); ++i) {
    if (upper(line[i]) != exact[i]) return false;
  }
  return true;
}

// The day of a DATE or DATE-TIME value: its first eight digits after the
// line's last colon.
std::optional<std::chrono::sys_days> day_of(std::string_view line) {
  const std::size_t colon = line.rfind(':');
  if (colon == std::string_view::npos || line.size() < colon + 9) return std::nullopt;
  int digits[8];
  for (int i = 0; i < 8; ++i) {
    const char c = line[colon + 1 + static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return std::nullopt;
    digits[i] = c - '0';
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const unsigned month = static_cast<unsigned>(digits[4] * 10 + digits[5]);
  const unsigned day = static_cast<unsigned>(digits[6] * 10 + digits[7]);
  const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month),
                                        std::chrono::day(day)};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd);
}

// What the quick look gathers of one VEVENT.
struct BlockLook {
  bool repeats = false;  // RRULE, RDATE, EXRULE or RECURRENCE-ID: always parsed
  bool unsure = false;   // something it cannot judge
  bool marked = false;   // PRIORITY or CATEGORIES
  std::optional<std::chrono::sys_days> start, end;
};

}  // namespace

CalendarText split_calendar(std::string_view ics, const DayRecord& first, const DayRecord& end,
                            bool with_next, std::vector<CalendarProblem>& problems) {
  CalendarText out;
  // A zone's offset moves a day by at most one either way.
  const std::chrono::sys_days from = to_sys_days(first) - std::chrono::days(1);
  const std::chrono::sys_days to = to_sys_days(end) + std::chrono::days(1);
  enum class In { nothing, event, zone } in = In::nothing;
  bool saw_calendar = false;
  EventBlock block;
  BlockLook look;
  std::size_t zone_begin = 0;
  std::string zone_id;
  std::size_t number = 0;
  // Whether the last property line looked at continues on the next line.
  bool* watching_fold = nullptr;
  for (std::size_t pos = 0; pos < ics.size();) {
    const std::size_t feed = ics.find('\n', pos);
    const std::size_t next = feed == std::string_view::npos ? ics.size() : feed + 1;
    std::string_view line = ics.substr(pos, next - pos);
    const std::size_t line_begin = pos;
    pos = next;
    ++number;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      if (watching_fold != nullptr) *watching_fold = true;
      continue;
    }
    watching_fold = nullptr;
    if (in == In::nothing) {
      if (is_line(line, "BEGIN:VCALENDAR")) saw_calendar = true;
      if (is_line(line, "BEGIN:VEVENT")) {
        in = In::event;
        block = EventBlock{};
        block.begin = line_begin;
        block.line = number;
        look = BlockLook{};
      } else if (is_line(line, "BEGIN:VTIMEZONE")) {
        in = In::zone;
        zone_begin = line_begin;
        zone_id.clear();
      }
      continue;
    }
    if (in == In::zone) {
      if (is_name(line, "TZID") && zone_id.empty()) {
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) zone_id = line.substr(colon + 1);
      } else if (is_line(line, "END:VTIMEZONE")) {
        if (!zone_id.empty()) out.zones.emplace(zone_id, ics.substr(zone_begin, pos - zone_begin));
        in = In::nothing;
      }
      continue;
    }
    // In an event.
    if (is_line(line, "END:VEVENT")) {
      block.size = pos - block.begin;
      if (!look.repeats && !look.unsure && look.start) {
        const std::chrono::sys_days last =
            look.end ? std::max(*look.end, *look.start) : *look.start;
        const bool on_days = *look.start <= to && last >= from;
        const bool to_come = with_next && look.marked && *look.start >= from;
        block.needed = on_days || to_come;
      }
      out.events.push_back(block);
      in = In::nothing;
    } else if (is_line(line, "BEGIN:VEVENT")) {
      problems.push_back({block.line, "END:VEVENT のないまま次の予定が始まっているわ。"});
      block = EventBlock{};
      block.begin = line_begin;
      block.line = number;
      look = BlockLook{};
    } else if (is_name(line, "DTSTART")) {
      if (block.start_line == 0) block.start_line = number;
      look.start = day_of(line);
      if (!look.start) look.unsure = true;
      watching_fold = &look.unsure;
    } else if (is_name(line, "DTEND")) {
      look.end = day_of(line);
      if (!look.end) look.unsure = true;
      watching_fold = &look.unsure;
    } else if (is_name(line, "RRULE")) {
      if (block.rule_line == 0) block.rule_line = number;
      look.repeats = true;
    } else if (is_name(line, "RDATE") || is_name(line, "EXRULE") ||
               is_name(line, "RECURRENCE-ID") || is_name(line, "DURATION")) {
      look.repeats = true;
    } else if (is_name(line, "PRIORITY") || is_name(line, "CATEGORIES")) {
      look.marked = true;
    }
  }
  if (in == In::event)
    problems.push_back({block.line, "END:VEVENT のないままファイルが終わっているわ。"});
  if (!saw_calendar)
    problems.push_back({0, "BEGIN:VCALENDAR がないから、iCalendar ではないみたい。"});
  return out;
}

std::string event_text(std::string_view summary, std::string_view location) {
  std::string text;
  auto add = [&](std::string_view part) {
    while (!part.empty()) {
      const std::size_t at = utf8_breaks_at(part);
      if (at == std::string_view::npos) {
        text += part;
        return;
      }
      text += part.substr(0, at);
      text += "\xEF\xBF\xBD";
      part.remove_prefix(at + 1);
    }
  };
  add(summary);
  if (!location.empty()) {
    text += "（";
    add(location);
    text += "）";
  }
  return text;
}

bool names_important(std::string_view categories) {
  while (!categories.empty()) {
    const std::size_t comma = categories.find(',');
    std::string_view one = categories.substr(0, comma);
    categories =
        comma == std::string_view::npos ? std::string_view{} : categories.substr(comma + 1);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
    if (one == "重要" || is_line(one, "IMPORTANT")) return true;
  }
  return false;
}

}  // namespace mekuri
