#include "console/console.h"
#include "console/pager.h"
#include "console/text.h"
#include "lists/lists.h"

namespace mekuri {

namespace {
constexpr std::string_view heading = "重要な予定よ。気をつけてね☆\n\n";
}

void append_important_entry(std::string& out, const schedule_entry& e, std::string_view word,
                            std::string_view text) {
  const bool every_month = e.entry_month == 0;
  const shape_group group = group_of(e.shape);
  switch (group) {
    case shape_group::weekday:
    case shape_group::nth_weekday:  // `word` is then "www#n" as in the file
      out += "  (";
      out += word;
      out += ")";
      break;
    case shape_group::month_day:
      // "  %2d/%02d", or "  **/%02d" for every month.
      if (every_month) {
        out += "  **";
      } else {
        out += "  ";
        append_number(out, e.entry_month, 2);
      }
      out += '/';
      append_02d(out, e.entry_day);
      break;
    case shape_group::full_date:
      // "  %4d/%02d/%02d"; without a time the month is padded with a space
      // ("%2d"), with one with a zero.
      out += "  ";
      append_number(out, e.entry_year, 4);
      out += '/';
      if (every_month) {
        out += "**";
      } else {
        append_number(out, e.entry_month, 2, e.shape != entry_shape::shape_full_date);
      }
      out += '/';
      append_02d(out, e.entry_day);
      break;
    case shape_group::none:
      return;
  }
  // "  %2d:%02d〜" and, but for a dated range, which shows its start only,
  // "%2d:%02d" for the end.
  if (has_start_time(e.shape)) {
    out += "  ";
    append_number(out, e.start_hour, 2);
    out += ':';
    append_02d(out, e.start_minute);
    out += "〜";
    if (has_end_time(e.shape) && group != shape_group::full_date) {
      append_number(out, e.end_hour, 2);
      out += ':';
      append_02d(out, e.end_minute);
    }
  }
  out += "\n    ";
  out += text;
  out += "\n";
}

std::string important_entry_lines(const schedule_entry& e, std::string_view word,
                                  std::string_view text) {
  std::string out;
  append_important_entry(out, e, word, text);
  return out;
}

bool list_important(const DigestLines& lines, ScheduleFile& file, Console& console, Pager& pager,
                    bool quiet) {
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
  // A check follows every line read; those between two listed lines all see
  // the count the first of them saw, so only the listed lines' own checks,
  // and one for the lines before the first, can pause.
  const DigestLines::shown_list& shown = lines.list(list_kind::important);
  std::string word, entry_lines;
  if (shown.unlisted_line_first) after_pause |= pager.page_check();
  for (DigestLines::kept_line kept : shown.lines) {
    const schedule_entry e = DigestLines::entry(kept);
    start_line();
    if (!listed) {
      console.print(heading);
      pager.add(2);
      listed = true;
    }
    // Both texts are shown as the file's encoding gives them.
    word.assign(file.display_text(group_of(e.shape) == shape_group::nth_weekday
                                      ? e.date_field.substr(0, 5)
                                      : e.weekday_word));
    entry_lines.clear();
    append_important_entry(entry_lines, e, word, file.display_text(e.entry_text));
    console.print(entry_lines);
    pager.add(2);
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
