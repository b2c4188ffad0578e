#include <optional>

#include "console/console.h"
#include "console/numbers.h"
#include "console/pager.h"
#include "console/utf8.h"
#include "lists/lists.h"

namespace mekuri {

namespace {

constexpr int time_column = 59;
constexpr int time_left_column = 71;
constexpr std::string_view indent = "　　　　";
constexpr int indent_cells = 8;
constexpr std::string_view nothing_today = "なにもないわねぇ〜\n";

}  // namespace

EntryState state_of(const DayRecord& now, int start_hour, int start_minute, int end_hour,
                    int end_minute) {
  const int at = now.hour * 100 + now.minute;
  const int start = start_hour * 100 + start_minute;
  const int end = end_hour * 100 + end_minute;
  if (start > at) return EntryState::upcoming;
  // A range whose end is before its start runs past midnight: it has begun
  // and goes on for the rest of the day.
  if (end_hour >= 0 && (end > at || end < start)) return EntryState::running;
  return EntryState::done;
}

int minutes_left(const DayRecord& now, int start_hour, int start_minute, int end_hour,
                 int end_minute) {
  const int at = now.hour * 60 + now.minute;
  const int start = start_hour * 60 + start_minute;
  int end = end_hour * 60 + end_minute;
  switch (state_of(now, start_hour, start_minute, end_hour, end_minute)) {
    case EntryState::upcoming:
      return start - at;
    case EntryState::running:
      if (end < start) end += 24 * 60;
      return end - at;
    case EntryState::done:
      break;
  }
  return 0;
}

void append_times(std::string& out, int start_hour, int start_minute, int end_hour,
                  int end_minute) {
  // "%02d:%02d-%02d:%02d" or "%02d:%02d".
  append_02d(out, start_hour);
  out += ':';
  append_02d(out, start_minute);
  if (end_hour >= 0) {
    out += '-';
    append_02d(out, end_hour);
    out += ':';
    append_02d(out, end_minute);
  }
}

void append_time_left(std::string& out, const DayRecord& now_day, int start_hour, int start_minute,
                      int end_hour, int end_minute) {
  const bool range = end_hour >= 0;
  const int bound = range ? 60 : 100;
  const int h = now_day.hour;
  const int m = now_day.minute;
  const int now = h * 100 + m;
  const int start = start_hour * 100 + start_minute;
  const int d = start - now;
  // "あと%d分\n" and "あと%02d:%02d\n".
  auto minutes = [&](int value) {
    out += "あと";
    append_number(out, value);
    out += "分\n";
  };
  auto hours_minutes = [&](int hours, int mins) {
    out += "あと";
    append_02d(out, hours);
    out += ':';
    append_02d(out, mins);
    out += '\n';
  };
  if (d > 0 && d < bound && h == start_hour) return minutes(d);
  if (h + 1 == start_hour && d > 40 && d < 100) return minutes(d - 40);
  if (d > 0 && start_minute < m) {
    int hours = start_hour - h - 1;
    return hours_minutes(hours, d - 100 * hours - 40);
  }
  if (d > 0) return hours_minutes(start_hour - h, start_minute - m);
  out += state_of(now_day, start_hour, start_minute, end_hour, end_minute) == EntryState::running
             ? "実行中\n"
             : "済\n";
}

std::string time_left_text(const DayRecord& now_day, int start_hour, int start_minute, int end_hour,
                           int end_minute) {
  std::string out;
  append_time_left(out, now_day, start_hour, start_minute, end_hour, end_minute);
  return out;
}

void print_day_entry(Console& console, std::string_view entry_text, DayMode mode, int start_hour,
                     int start_minute, int end_hour, int end_minute, const DayRecord& day) {
  console.print(entry_text);
  console.print_cells("  ", 2);
  if (start_hour < 0) {
    console.print("\n");
  } else {
    console.move_to_column(time_column);
    std::string times;  // short enough to need no allocation
    append_times(times, start_hour, start_minute, end_hour, end_minute);
    console.print_cells(times, static_cast<int>(times.size()));
    if (mode == DayMode::today) {
      console.move_to_column(time_left_column);
      std::string left;
      append_time_left(left, day, start_hour, start_minute, end_hour, end_minute);
      console.print(left);
    } else {
      console.print("\n");
    }
  }
  console.print_cells(indent, indent_cells);
}

std::string visible_text(std::string_view text) {
  std::string out;
  append_visible(text, out);
  return out;
}

int list_day(DayMode mode, const DigestLines& lines, ScheduleFile& file, Console& console,
             Pager& pager) {
  const bool today = mode == DayMode::today;
  const DayRecord& day = today ? lines.today() : lines.tomorrow();
  int printed = 0;
  if (today) {
    console.print("今日は　");
  } else {
    // From column 1, over the indent a pause may have left there.
    console.carriage_return();
    console.print("明日は　");
  }
  // The same output as reading the file: a check after every line read,
  // where checks between two listed lines all see one count, so only the
  // first of them can pause, and it is the listed line's own.
  const DigestLines::ShownList& shown = lines.list(today ? ListKind::today : ListKind::tomorrow);
  if (shown.unlisted_line_first) pager.pass_unlisted_lines();
  DigestLines::for_each_entry(shown, [&](const ScheduleEntry& e) {
    print_day_entry(console, file.display_text(e.entry_text), mode, e.start_hour, e.start_minute,
                    e.end_hour, e.end_minute, day);
    ++printed;
    pager.end_line();
  });
  for (const CalendarEntry& c : lines.calendar_list(today ? ListKind::today : ListKind::tomorrow)) {
    print_day_entry(console, visible_text(c.text), mode, c.start_hour, c.start_minute, c.end_hour,
                    c.end_minute, day);
    ++printed;
    pager.end_line();
  }
  if (printed == 0) {
    console.print(nothing_today);
    pager.end_line();
  }
  if (today) console.print("\n");
  // Tomorrow's last line is ended by the saying box; it is counted here.
  pager.end_line();
  return printed;
}

bool print_next(const DigestLines& lines, ScheduleFile& file, Console& console) {
  const DayRecord& now = lines.today();
  // The first in order of its start time that is not over: one that runs
  // begins before any that is still to come. The file's entries come first
  // at an equal start.
  struct Next {
    int start_hour, start_minute, end_hour, end_minute;
    std::string text;
  };
  std::optional<Next> best;
  auto consider = [&](int sh, int sm, int eh, int em, auto&& text) {
    if (sh < 0 || state_of(now, sh, sm, eh, em) == EntryState::done) return;
    if (best && sh * 100 + sm >= best->start_hour * 100 + best->start_minute) return;
    best = Next{sh, sm, eh, em, text()};
  };
  DigestLines::for_each_entry(lines.list(ListKind::today), [&](const ScheduleEntry& e) {
    consider(e.start_hour, e.start_minute, e.end_hour, e.end_minute,
             [&] { return std::string(file.display_text(e.entry_text)); });
  });
  for (const CalendarEntry& c : lines.calendar_list(ListKind::today)) {
    consider(c.start_hour, c.start_minute, c.end_hour, c.end_minute,
             [&] { return visible_text(c.text); });
  }
  if (!best) return false;
  const Next& e = *best;
  std::string line;
  append_times(line, e.start_hour, e.start_minute, e.end_hour, e.end_minute);
  line += ' ';
  line += e.text;
  line += ' ';
  append_time_left(line, now, e.start_hour, e.start_minute, e.end_hour, e.end_minute);
  console.print(line);
  return true;
}

}  // namespace mekuri
