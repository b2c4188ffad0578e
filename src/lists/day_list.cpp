#include <climits>
#include <optional>

#include "console/console.h"
#include "console/numbers.h"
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

int TimeFrame::wall_minutes(int hour, int minute, int days) const {
  return days * 24 * 60 + hour * 60 + minute - (now_.hour * 60 + now_.minute);
}

int TimeFrame::real_minutes(int hour, int minute, int days) const {
  const int wall = wall_minutes(hour, minute, days);
  if (zone_ == nullptr) return wall;
  const long change = offset_at(hour, minute, days) - now_offset_;
  const int real = wall - static_cast<int>(change / 60);
  // A time that comes twice, counted to its first coming, may lie behind a
  // now in its second: the wall clock's count is then the one to go by.
  return (real > 0) == (wall > 0) ? real : wall;
}

long TimeFrame::offset_at(int hour, int minute, int days) const {
  constexpr int minutes_a_day = 24 * 60;
  constexpr long unknown = LONG_MIN;
  const int at = days * minutes_a_day + hour * 60 + minute;
  const bool cached = days >= 0 && days <= 1 && hour < 24 && minute < 60;
  if (cached && steady_ < 0) {
    // The clocks change at most twice a year: an offset that is the same
    // at both ends of the two days is the same all through them.
    DayRecord first = now_, last = next_day(now_);
    first.hour = first.minute = 0;
    last.hour = 23;
    last.minute = 59;
    steady_ =
        zone_->utc_offset_at(first) == now_offset_ && zone_->utc_offset_at(last) == now_offset_;
  }
  if (cached && steady_ == 1) return now_offset_;
  if (cached) {
    if (offsets_.empty()) offsets_.assign(2 * minutes_a_day, unknown);
    if (offsets_[static_cast<std::size_t>(at)] != unknown) {
      return offsets_[static_cast<std::size_t>(at)];
    }
  }
  DayRecord then = days == 0 ? now_ : next_day(now_);
  then.hour = hour;
  then.minute = minute;
  const long offset = zone_->utc_offset_at(then);
  if (cached) offsets_[static_cast<std::size_t>(at)] = offset;
  return offset;
}

EntryState state_of(const TimeFrame& now_frame, int start_hour, int start_minute, int end_hour,
                    int end_minute, bool began_yesterday) {
  const DayRecord& now = now_frame.local();
  const int at = now.hour * 100 + now.minute;
  const int start = start_hour * 100 + start_minute;
  const int end = end_hour * 100 + end_minute;
  if (began_yesterday) return end > at ? EntryState::running : EntryState::done;
  if (start > at) return EntryState::upcoming;
  // A range whose end is before its start runs past midnight: it has begun
  // and goes on for the rest of the day.
  if (end_hour >= 0 && (end > at || end < start)) return EntryState::running;
  return EntryState::done;
}

int minutes_left(const TimeFrame& now, int start_hour, int start_minute, int end_hour,
                 int end_minute, bool began_yesterday) {
  switch (state_of(now, start_hour, start_minute, end_hour, end_minute, began_yesterday)) {
    case EntryState::upcoming:
      return now.real_minutes(start_hour, start_minute);
    case EntryState::running: {
      const bool ends_tomorrow =
          !began_yesterday && end_hour * 100 + end_minute < start_hour * 100 + start_minute;
      return now.real_minutes(end_hour, end_minute, ends_tomorrow ? 1 : 0);
    }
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

void append_time_left(std::string& out, const TimeFrame& frame, int start_hour, int start_minute,
                      int end_hour, int end_minute, bool began_yesterday) {
  const DayRecord& now_day = frame.local();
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
  if (!began_yesterday && d > 0) {
    // Across a daylight-saving change the wall clock's count is off by the
    // change: the minutes that really pass are shown.
    const int real = frame.real_minutes(start_hour, start_minute);
    if (real != frame.wall_minutes(start_hour, start_minute)) {
      return real < 60 ? minutes(real) : hours_minutes(real / 60, real % 60);
    }
    if (d < bound && h == start_hour) return minutes(d);
    if (h + 1 == start_hour && d > 40 && d < 100) return minutes(d - 40);
    if (start_minute < m) {
      int hours = start_hour - h - 1;
      return hours_minutes(hours, d - 100 * hours - 40);
    }
    return hours_minutes(start_hour - h, start_minute - m);
  }
  out += state_of(frame, start_hour, start_minute, end_hour, end_minute, began_yesterday) ==
                 EntryState::running
             ? "実行中\n"
             : "済\n";
}

std::string time_left_text(const TimeFrame& now, int start_hour, int start_minute, int end_hour,
                           int end_minute, bool began_yesterday) {
  std::string out;
  append_time_left(out, now, start_hour, start_minute, end_hour, end_minute, began_yesterday);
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

void print_day_entry(Console& console, std::string_view entry_text, DayMode mode, int start_hour,
                     int start_minute, int end_hour, int end_minute, const TimeFrame& day,
                     bool began_yesterday) {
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
      append_time_left(left, day, start_hour, start_minute, end_hour, end_minute, began_yesterday);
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

int list_day(DayMode mode, const DigestLines& lines, ScheduleFile& file, Console& console) {
  const bool today = mode == DayMode::today;
  const TimeFrame day = today ? lines.frame() : TimeFrame(lines.tomorrow());
  const std::string_view opener = today ? "今日は　" : "明日は　";
  int printed = 0;
  // From column 1, whatever the row holds.
  if (!today) console.carriage_return();
  console.print(opener);
  const DigestLines::ShownList& shown = lines.list(today ? ListKind::today : ListKind::tomorrow);
  auto show = [&](std::string_view text, int start_hour, int start_minute, int end_hour,
                  int end_minute, bool began_yesterday) {
    print_day_entry(console, text, mode, start_hour, start_minute, end_hour, end_minute, day,
                    began_yesterday);
    ++printed;
  };
  DigestLines::for_each_entry(shown, [&](const ListedEntry& e) {
    show(file.display_text(e.entry_text), e.start_hour, e.start_minute, e.end_hour, e.end_minute,
         e.began_yesterday);
  });
  for (const CalendarEntry& c : lines.calendar_list(today ? ListKind::today : ListKind::tomorrow)) {
    show(visible_text(c.text), c.start_hour, c.start_minute, c.end_hour, c.end_minute, false);
  }
  if (printed == 0) console.print(nothing_today);
  if (today) console.print("\n");
  return printed;
}

bool print_next(const DigestLines& lines, ScheduleFile& file, Console& console) {
  const TimeFrame& now = lines.frame();
  // The first in order of its start time that is not over: one that runs
  // begins before any that is still to come, one from yesterday before all,
  // and of two at one time the first in the file (the file's entries before
  // the calendars').
  struct Next {
    int start_hour, start_minute, end_hour, end_minute;
    bool began_yesterday;
    std::string text;
  };
  std::optional<Next> best;
  const auto start = [](int hour, int minute, bool began_yesterday) {
    return hour * 100 + minute - (began_yesterday ? 2400 : 0);
  };
  auto consider = [&](int sh, int sm, int eh, int em, bool yesterday, auto&& text) {
    if (sh < 0 || state_of(now, sh, sm, eh, em, yesterday) == EntryState::done) return;
    if (best && start(sh, sm, yesterday) >=
                    start(best->start_hour, best->start_minute, best->began_yesterday)) {
      return;
    }
    best = Next{sh, sm, eh, em, yesterday, text()};
  };
  DigestLines::for_each_entry(lines.list(ListKind::today), [&](const ListedEntry& e) {
    consider(e.start_hour, e.start_minute, e.end_hour, e.end_minute, e.began_yesterday,
             [&] { return std::string(file.display_text(e.entry_text)); });
  });
  for (const CalendarEntry& c : lines.calendar_list(ListKind::today)) {
    consider(c.start_hour, c.start_minute, c.end_hour, c.end_minute, false,
             [&] { return visible_text(c.text); });
  }
  if (!best) return false;
  const Next& e = *best;
  std::string line;
  append_times(line, e.start_hour, e.start_minute, e.end_hour, e.end_minute);
  line += ' ';
  line += e.text;
  line += ' ';
  append_time_left(line, now, e.start_hour, e.start_minute, e.end_hour, e.end_minute,
                   e.began_yesterday);
  console.print(line);
  return true;
}

}  // namespace mekuri
