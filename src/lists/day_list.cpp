#include <optional>

#include "console/console.h"
#include "console/numbers.h"
#include "console/pager.h"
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

namespace {

// Whether the entry's times go below its text: on a terminal, where they
// would otherwise be written over its last characters.
bool times_below(Console& console, std::string_view entry_text, int start_hour) {
  return start_hour >= 0 && console.mode() == OutputMode::terminal &&
         console.column_after(entry_text) > time_column;
}

}  // namespace

int print_day_entry(Console& console, std::string_view entry_text, DayMode mode, int start_hour,
                    int start_minute, int end_hour, int end_minute, const DayRecord& day) {
  const bool below = times_below(console, entry_text, start_hour);
  console.print(entry_text);
  if (below) {
    console.print("\n");
  } else {
    console.print_cells("  ", 2);
  }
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
  return below ? 2 : 1;
}

int list_day(DayMode mode, const DigestLines& lines, ScheduleFile& file, Console& console,
             Pager& pager) {
  const bool today = mode == DayMode::today;
  const DayRecord& day = today ? lines.today() : lines.tomorrow();
  const std::string_view opener = today ? "今日は　" : "明日は　";
  int printed = 0;
  if (!today) {
    // From column 1, over the indent a pause may have left there.
    console.carriage_return();
  }
  console.print(opener);
  // The same output as reading the file: a check after every line read,
  // where checks between two listed lines all see one count, so only the
  // first of them can pause, and it is the listed line's own.
  const DigestLines::ShownList& shown = lines.list(today ? ListKind::today : ListKind::tomorrow);
  if (shown.unlisted_line_first) pager.pass_unlisted_lines();
  DigestLines::for_each_entry(shown, [&](const ScheduleEntry& e) {
    const std::string_view text = file.display_text(e.entry_text);
    const int rows = console.rows_of(text) + (times_below(console, text, e.start_hour) ? 1 : 0);
    // A pause before the list's first entry keeps the opener on its line.
    if (pager.make_room(1, rows) && printed == 0) {
      console.carriage_return();
      console.print(opener);
    }
    const int finished = print_day_entry(console, text, mode, e.start_hour, e.start_minute,
                                         e.end_hour, e.end_minute, day);
    ++printed;
    pager.end_line(finished);
  });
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
  // begins before any that is still to come.
  std::optional<ScheduleEntry> best;
  DigestLines::for_each_entry(lines.list(ListKind::today), [&](const ScheduleEntry& e) {
    if (e.start_hour < 0 ||
        state_of(now, e.start_hour, e.start_minute, e.end_hour, e.end_minute) == EntryState::done) {
      return;
    }
    const auto start = [](const ScheduleEntry& x) { return x.start_hour * 100 + x.start_minute; };
    if (!best || start(e) < start(*best)) best = e;
  });
  if (!best) return false;
  const ScheduleEntry& e = *best;
  std::string line;
  append_times(line, e.start_hour, e.start_minute, e.end_hour, e.end_minute);
  line += ' ';
  line += file.display_text(e.entry_text);
  line += ' ';
  append_time_left(line, now, e.start_hour, e.start_minute, e.end_hour, e.end_minute);
  console.print(line);
  return true;
}

}  // namespace mekuri
