#include "console/console.h"
#include "console/pager.h"
#include "console/text.h"
#include "lists/lists.h"
#include "schedule/reader.h"

namespace mekuri {

namespace {

constexpr int time_column = 59;
constexpr int time_left_column = 71;
constexpr std::string_view indent = "　　　　";
constexpr std::string_view nothing_today = "なにもないわねぇ〜\n";
constexpr std::size_t gather_limit = 64 * 1024;

// The whole date field is read only when its date part already matches.
bool entry_falls_on(schedule_entry& entry, const day_record& day) {
  return falls_on(entry, day) && (parse_date_field(entry), falls_on(entry, day));
}

}  // namespace

std::string time_left_text(const day_record& now_day, int start_hour, int start_minute,
                           int end_hour, int end_minute) {
  const bool range = end_hour >= 0;
  const int bound = range ? 60 : 100;
  const int h = now_day.hour;
  const int m = now_day.minute;
  const int now = h * 100 + m;
  const int start = start_hour * 100 + start_minute;
  const int end = end_hour * 100 + end_minute;
  const int d = start - now;
  if (d > 0 && d < bound && h == start_hour) return format("あと%d分\n", d);
  if (h + 1 == start_hour && d > 40 && d < 100) return format("あと%d分\n", d - 40);
  if (d > 0 && start_minute < m) {
    int hours = start_hour - h - 1;
    return format("あと%02d:%02d\n", hours, d - 100 * hours - 40);
  }
  if (d > 0) return format("あと%02d:%02d\n", start_hour - h, start_minute - m);
  // A range whose end is before its start runs past midnight: it has begun
  // and goes on for the rest of the day.
  if (range && (end > now || end < start)) return "実行中\n";
  return "済\n";
}

void print_day_entry(Console& console, std::string_view entry_text, day_mode mode, int start_hour,
                     int start_minute, int end_hour, int end_minute, const day_record& day) {
  console.print(entry_text);
  console.print("  ");
  if (start_hour < 0) {
    console.print("\n");
  } else {
    console.move_to_column(time_column);
    const bool range = end_hour >= 0;
    if (range) {
      console.print(format("%02d:%02d-%02d:%02d", start_hour, start_minute, end_hour, end_minute));
    } else {
      console.print(format("%02d:%02d", start_hour, start_minute));
    }
    if (mode == day_mode::today) {
      console.move_to_column(time_left_column);
      console.print(time_left_text(day, start_hour, start_minute, end_hour, end_minute));
    } else {
      console.print("\n");
    }
  }
  console.print(indent);
}

void DayGather::note(std::string_view line, bool falls) {
  if (!seen_any_) {
    seen_any_ = true;
    first_unlisted_ = !falls;
  }
  if (!falls || overflow_) return;
  bytes_ += line.size();
  if (bytes_ > gather_limit) {
    overflow_ = true;
    lines_ = {};
    return;
  }
  lines_.emplace_back(line);
}

void gather_line(std::string_view line, std::span<DayGather* const> gathers) {
  if (gathers.empty()) return;
  auto entry = split_entry_line(line);
  if (entry) parse_date_part(*entry);
  for (DayGather* g : gathers) {
    bool falls = false;
    if (entry && falls_on(*entry, g->day())) {
      schedule_entry whole = *entry;
      falls = entry_falls_on(whole, g->day());
    }
    g->note(line, falls);
  }
}

void gather_days(ScheduleFile& file, std::span<DayGather* const> gathers) {
  file.rewind();
  std::string_view line;
  while (file.next_line(line)) gather_line(line, gathers);
}

int list_day(day_mode mode, ScheduleFile& file, Console& console, Pager& pager,
             const day_record& day, const DayGather* gathered) {
  const bool today = mode == day_mode::today;
  int printed = 0;
  if (today) {
    console.print("今日は　");
  } else {
    // From column 1, over the indent a pause may have left there.
    console.carriage_return();
    console.print("明日は　");
  }
  auto show = [&](schedule_entry& entry) {
    print_day_entry(console, file.display_text(entry.entry_text), mode, entry.start_hour,
                    entry.start_minute, entry.end_hour, entry.end_minute, day);
    ++printed;
    pager.add(1);
  };
  if (gathered != nullptr && gathered->complete()) {
    // The same output as reading the file: a check after every line read,
    // where checks between two listed lines all see one count, so only the
    // first of them can pause, and it is the listed line's own.
    if (gathered->first_line_unlisted()) pager.page_check();
    for (const std::string& line : gathered->lines()) {
      auto entry = split_entry_line(line);
      parse_date_field(*entry);
      show(*entry);
      pager.page_check();
    }
  } else {
    file.rewind();
    std::string_view line;
    while (file.next_line(line)) {
      if (auto entry = split_entry_line(line)) {
        parse_date_part(*entry);
        if (entry_falls_on(*entry, day)) show(*entry);
      }
      pager.page_check();
    }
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
