#include "console/console.h"
#include "console/pager.h"
#include "console/text.h"
#include "lists/lists.h"
#include "schedule/reader.h"

namespace mekuri {

namespace {
constexpr std::string_view heading = "重要な予定よ。気をつけてね☆\n\n";
}

std::string important_entry_lines(const schedule_entry& e, std::string_view word,
                                  std::string_view text) {
  const bool every_month = e.entry_month == 0;
  std::string first;
  switch (group_of(e.shape)) {
    case shape_group::weekday:
      first = "  (";
      first += word;
      first += ")";
      break;
    case shape_group::month_day:
      first = every_month ? format("  **/%02d", e.entry_day)
                          : format("  %2d/%02d", e.entry_month, e.entry_day);
      break;
    case shape_group::full_date:
      // Without a time the month is padded with a space, with one with a zero.
      first = every_month ? format("  %4d/**/%02d", e.entry_year, e.entry_day)
              : e.shape == entry_shape::shape_full_date
                  ? format("  %4d/%2d/%02d", e.entry_year, e.entry_month, e.entry_day)
                  : format("  %4d/%02d/%02d", e.entry_year, e.entry_month, e.entry_day);
      break;
    case shape_group::none:
      return {};
  }
  // A dated range shows its start only.
  if (has_end_time(e.shape) && group_of(e.shape) != shape_group::full_date) {
    first += format("  %2d:%02d〜%2d:%02d", e.start_hour, e.start_minute, e.end_hour, e.end_minute);
  } else if (has_start_time(e.shape)) {
    first += format("  %2d:%02d〜", e.start_hour, e.start_minute);
  }
  first += "\n    ";
  first += text;
  first += "\n";
  return first;
}

bool list_important(ScheduleFile& file, Console& console, Pager& pager, const day_record& today,
                    bool quiet, std::span<DayGather* const> gathers) {
  bool listed = false;
  // The indent a pause leaves fits the day lists; this list's lines start
  // in their own column.
  bool after_pause = false;
  auto start_line = [&] {
    if (!after_pause) return;
    console.carriage_return();
    console.clear_to_end_of_line();
    after_pause = false;
  };
  std::string_view line;
  while (file.next_line(line)) {
    gather_line(line, gathers);
    // Only a line that begins with the mark can be listed; the others need
    // no splitting.
    if (line.empty() || line[0] != '#') {
      after_pause |= pager.page_check();
      continue;
    }
    if (auto entry = split_entry_line(line); entry && entry->important) {
      parse_date_field(*entry);
      if (still_to_come(*entry, today)) {
        start_line();
        if (!listed) {
          console.print(heading);
          pager.add(2);
          listed = true;
        }
        // Both texts are shown as the file's encoding gives them.
        const std::string word(file.display_text(entry->weekday_word));
        console.print(important_entry_lines(*entry, word, file.display_text(entry->entry_text)));
        pager.add(2);
      }
    }
    after_pause |= pager.page_check();
  }
  if (!listed && !quiet) {
    start_line();
    console.print(heading);
    console.print("  重要な予定はないわよ。\n\n");
    pager.add(4);
  } else if (listed) {
    console.print("\n");
    pager.add(1);
  }
  return listed;
}

}  // namespace mekuri
