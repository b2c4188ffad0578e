#include "console/console.h"
#include "console/pager.h"
#include "console/text.h"
#include "lists/lists.h"

namespace mekuri {

namespace {

constexpr int time_column = 59;
constexpr int time_left_column = 71;
constexpr std::string_view indent = "　　　　";
constexpr std::string_view nothing_today = "なにもないわねぇ〜\n";

}  // namespace

void append_time_left(std::string& out, const day_record& now_day, int start_hour, int start_minute,
                      int end_hour, int end_minute) {
  const bool range = end_hour >= 0;
  const int bound = range ? 60 : 100;
  const int h = now_day.hour;
  const int m = now_day.minute;
  const int now = h * 100 + m;
  const int start = start_hour * 100 + start_minute;
  const int end = end_hour * 100 + end_minute;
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
  // A range whose end is before its start runs past midnight: it has begun
  // and goes on for the rest of the day.
  out += range && (end > now || end < start) ? "実行中\n" : "済\n";
}

std::string time_left_text(const day_record& now_day, int start_hour, int start_minute,
                           int end_hour, int end_minute) {
  std::string out;
  append_time_left(out, now_day, start_hour, start_minute, end_hour, end_minute);
  return out;
}

void print_day_entry(Console& console, std::string_view entry_text, day_mode mode, int start_hour,
                     int start_minute, int end_hour, int end_minute, const day_record& day) {
  console.print(entry_text);
  console.print("  ");
  if (start_hour < 0) {
    console.print("\n");
  } else {
    console.move_to_column(time_column);
    // "%02d:%02d-%02d:%02d" or "%02d:%02d"; short enough to need no allocation.
    std::string times;
    append_02d(times, start_hour);
    times += ':';
    append_02d(times, start_minute);
    if (end_hour >= 0) {
      times += '-';
      append_02d(times, end_hour);
      times += ':';
      append_02d(times, end_minute);
    }
    console.print(times);
    if (mode == day_mode::today) {
      console.move_to_column(time_left_column);
      std::string left;
      append_time_left(left, day, start_hour, start_minute, end_hour, end_minute);
      console.print(left);
    } else {
      console.print("\n");
    }
  }
  console.print(indent);
}

int list_day(day_mode mode, const DigestLines& lines, ScheduleFile& file, Console& console,
             Pager& pager) {
  const bool today = mode == day_mode::today;
  const day_record& day = today ? lines.today() : lines.tomorrow();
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
  const DigestLines::shown_list& shown = lines.list(today ? list_kind::today : list_kind::tomorrow);
  if (shown.unlisted_line_first) pager.page_check();
  for (std::size_t index : shown.lines) {
    auto entry = split_entry_line(lines.line(index));
    parse_date_field(*entry);
    print_day_entry(console, file.display_text(entry->entry_text), mode, entry->start_hour,
                    entry->start_minute, entry->end_hour, entry->end_minute, day);
    ++printed;
    pager.add(1);
    pager.page_check();
  }
  if (printed == 0) {
    console.print(nothing_today);
    pager.add(1);
    pager.page_check();
  }
  if (today) console.print("\n");
  // Tomorrow's last line is ended by the saying box; it is counted here.
  pager.add(1);
  pager.page_check();
  return printed;
}

}  // namespace mekuri
