#include <algorithm>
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

int TimeFrame::wall_minutes(ClockTime at, int days) const {
  return days * minutes_a_day + at.hour * 60 + at.minute - (now_.hour * 60 + now_.minute);
}

int TimeFrame::real_minutes(ClockTime at, int days) const {
  const int wall = wall_minutes(at, days);
  if (zone_ == nullptr) return wall;
  const long change = offset_at(at, days) - now_offset_;
  const int real = wall - static_cast<int>(change / 60);
  // A time that comes twice, counted to its first coming, may lie behind a
  // now in its second: the wall clock's count is then the one to go by.
  return (real > 0) == (wall > 0) ? real : wall;
}

long TimeFrame::offset_at(ClockTime at_time, int days) const {
  constexpr long unknown = LONG_MIN;
  const int at = days * minutes_a_day + at_time.hour * 60 + at_time.minute;
  const bool cached = days >= 0 && days <= 1 && at_time.hour < 24 && at_time.minute < 60;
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
  DayRecord then = add_days(now_, days);
  then.hour = at_time.hour;
  then.minute = at_time.minute;
  const long offset = zone_->utc_offset_at(then);
  if (cached) offsets_[static_cast<std::size_t>(at)] = offset;
  return offset;
}

EntryState state_of(const TimeFrame& now, const TimeSpan& span, int began_days_before) {
  const int at = now.place(began_days_before);
  if (began_days_before > 0) return span.ends_after(at) ? EntryState::running : EntryState::done;
  if (!span.begun_at(at)) return EntryState::upcoming;
  return span.ends_after(at) ? EntryState::running : EntryState::done;
}

int minutes_left(const TimeFrame& now, const TimeSpan& span, int began_days_before) {
  switch (state_of(now, span, began_days_before)) {
    case EntryState::upcoming:
      return now.real_minutes(span.start());
    case EntryState::running:
      return now.real_minutes(*span.end(), span.end_days() - began_days_before);
    case EntryState::done:
      break;
  }
  return 0;
}

void append_times(std::string& out, const TimeSpan& span) {
  // "%02d:%02d-%02d:%02d" or "%02d:%02d".
  append_02d(out, span.start().hour);
  out += ':';
  append_02d(out, span.start().minute);
  if (span.end()) {
    out += '-';
    append_02d(out, span.end()->hour);
    out += ':';
    append_02d(out, span.end()->minute);
  }
}

void append_time_left(std::string& out, const TimeFrame& frame, const TimeSpan& span,
                      int began_days_before) {
  const DayRecord& now_day = frame.local();
  const int bound = span.end() ? 60 : 100;
  const int h = now_day.hour;
  const int m = now_day.minute;
  const int start_hour = span.start().hour;
  const int start_minute = span.start().minute;
  // The count the time left has always been written from: the difference of
  // the two times as numbers hhmm, put right by 40 where it crosses an hour.
  const int d = span.start().place() - frame.place();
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
  if (began_days_before == 0 && d > 0) {
    // Across a daylight-saving change the wall clock's count is off by the
    // change: the minutes that really pass are shown.
    const int real = frame.real_minutes(span.start());
    if (real != frame.wall_minutes(span.start())) {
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
  out += state_of(frame, span, began_days_before) == EntryState::running ? "実行中\n" : "済\n";
}

std::string time_left_text(const TimeFrame& now, const TimeSpan& span, int began_days_before) {
  std::string out;
  append_time_left(out, now, span, began_days_before);
  return out;
}

namespace {

// Where an entry's start time and its time left stand. At 80 columns they
// are in the columns of old; a narrower window moves them left, the time
// left ending in its last column. Below 29 columns a range and the longest
// time left do not fit beside each other after the indent: the times take
// a row of their own under the text, from the indent on, and the time left
// stands beside them where it fits, else on the row below.
struct TimeColumns {
  int times = time_column;
  int left = time_left_column;
  bool stacked = false;
};

constexpr int text_column = indent_cells + 1;
constexpr int longest_left = 9;    // "あと23:59"
constexpr int longest_times = 11;  // "10:00-11:00"

TimeColumns time_columns(int columns) {
  if (columns >= 80) return {};
  const int left = std::min(time_left_column, columns - longest_left + 1);
  const int times = left - longest_times - 1;
  if (times >= text_column) return {times, left, false};
  // Under 19 columns a range would not fit after the indent: it comes left.
  const int stacked = std::max(1, std::min(text_column, columns - longest_times + 1));
  return {stacked, stacked, true};
}

// Whether the entry's times go below its text: on a terminal, where they
// would otherwise be written over its last characters.
bool times_below(Console& console, std::string_view entry_text, const std::optional<TimeSpan>& span,
                 int times_column) {
  return span && console.mode() == OutputMode::terminal &&
         console.column_after(entry_text) > times_column;
}

}  // namespace

void print_day_entry(Console& console, std::string_view entry_text, DayMode mode,
                     const std::optional<TimeSpan>& span, const TimeFrame& day,
                     int began_days_before) {
  const TimeColumns at = time_columns(console.layout_columns());
  const bool below = times_below(console, entry_text, span, at.times);
  console.print(entry_text);
  if (below) {
    console.print("\n");
  } else {
    console.print_cells("  ", 2);
  }
  if (!span) {
    console.print("\n");
  } else {
    console.move_to_column(at.times);
    std::string times;  // short enough to need no allocation
    append_times(times, *span);
    console.print_cells(times, static_cast<int>(times.size()));
    if (mode == DayMode::today) {
      std::string left;
      append_time_left(left, day, *span, began_days_before);
      if (!at.stacked) {
        console.move_to_column(at.left);
      } else if (const int beside = console.column() + 1;
                 beside + console.cells(std::string_view(left).substr(0, left.size() - 1)) - 1 <=
                 console.layout_columns()) {
        console.move_to_column(beside);
      } else {
        console.print("\n");
        console.move_to_column(at.left);
      }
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

std::string_view shown_text(const ListItem& item, ScheduleFile& file, std::string& room) {
  if (item.form != nullptr) return file.display_text(item.form->entry_text);
  room.clear();
  append_visible(item.event->text, room);
  return room;
}

int list_day(DayMode mode, const DigestLines& lines, ScheduleFile& file, Console& console) {
  const bool today = mode == DayMode::today;
  const ListKind kind = today ? ListKind::today : ListKind::tomorrow;
  const TimeFrame day = today ? lines.frame() : TimeFrame(lines.tomorrow());
  const std::string_view opener = today ? "今日は　" : "明日は　";
  int printed = 0;
  // From column 1, whatever the row holds.
  if (!today) console.carriage_return();
  console.print(opener);
  std::string room;
  lines.for_each_item(kind, {}, [&](const ListItem& item) {
    print_day_entry(console, shown_text(item, file, room), mode, item.span, day,
                    item.began_days_before);
    ++printed;
  });
  if (printed == 0) console.print(nothing_today);
  if (today) console.print("\n");
  return printed;
}

bool print_next(const DigestLines& lines, ScheduleFile& file, Console& console) {
  const TimeFrame& now = lines.frame();
  // The first in order of its start time that is not over: one that runs
  // begins before any that is still to come, one from an earlier day before
  // all, and of two at one time the first in the file (the file's entries
  // before the calendars').
  struct Next {
    TimeSpan span;
    int began_days_before;
    int start;
    std::string text;
  };
  std::optional<Next> best;
  std::string room;
  lines.for_each_item(ListKind::today, {}, [&](const ListItem& item) {
    if (!item.span || state_of(now, *item.span, item.began_days_before) == EntryState::done) {
      return;
    }
    const int start = item.span->start().place() - item.began_days_before * ClockTime::day_places;
    if (best && start >= best->start) return;
    best =
        Next{*item.span, item.began_days_before, start, std::string(shown_text(item, file, room))};
  });
  if (!best) return false;
  const Next& e = *best;
  std::string line;
  append_times(line, e.span);
  line += ' ';
  line += e.text;
  line += ' ';
  append_time_left(line, now, e.span, e.began_days_before);
  console.print(line);
  return true;
}

}  // namespace mekuri
