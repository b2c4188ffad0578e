#include <algorithm>

#include "console/console.h"
#include "console/numbers.h"
#include "console/pager.h"
#include "lists/lists.h"

namespace mekuri {

namespace {
constexpr std::string_view heading = "重要な予定よ。気をつけてね☆\n\n";
}

void append_important_entry(std::string& out, const ScheduleEntry& e, std::string_view word,
                            std::string_view text) {
  const bool every_month = e.entry_month == 0;
  const ShapeGroup group = group_of(e.shape);
  if (group == ShapeGroup::none) return;
  if (group == ShapeGroup::weekday || group == ShapeGroup::nth_weekday) {
    // `word` is "www#n" as in the file for an n-th weekday.
    out += "  (";
    out += word;
    out += ")";
  }
  // The date and the times are written into a buffer first and appended at
  // once: a large file lists many thousands of these. At most six numbers
  // (a month-day range), none wider than four places, and 15 bytes besides.
  char line[6 * number_room(4) + 16];
  char* p = line;
  auto put = [&](std::string_view s) { p = std::copy(s.begin(), s.end(), p); };
  switch (group) {
    case ShapeGroup::month_day:
      // "  %2d/%02d", or "  **/%02d" for every month.
      put(every_month ? "  **" : "  ");
      if (!every_month) p = write_number(p, e.entry_month, 2);
      put("/");
      p = write_number(p, e.entry_day, 2, true);
      break;
    case ShapeGroup::full_date:
      // "  %4d/%02d/%02d"; without a time the month is padded with a space
      // ("%2d"), with one with a zero.
      put("  ");
      p = write_number(p, e.entry_year, 4);
      put("/");
      if (every_month) {
        put("**");
      } else {
        p = write_number(p, e.entry_month, 2, e.shape != EntryShape::full_date);
      }
      put("/");
      p = write_number(p, e.entry_day, 2, true);
      break;
    default:
      break;
  }
  // "  %2d:%02d〜" and, but for a dated range, which shows its start only,
  // "%2d:%02d" for the end.
  if (has_start_time(e.shape)) {
    put("  ");
    p = write_number(p, e.start_hour, 2);
    put(":");
    p = write_number(p, e.start_minute, 2, true);
    put("〜");
    if (has_end_time(e.shape) && group != ShapeGroup::full_date) {
      p = write_number(p, e.end_hour, 2);
      put(":");
      p = write_number(p, e.end_minute, 2, true);
    }
  }
  put("\n    ");
  out.append(line, static_cast<std::size_t>(p - line));
  out += text;
  out += "\n";
}

std::string important_entry_lines(const ScheduleEntry& e, std::string_view word,
                                  std::string_view text) {
  std::string out;
  append_important_entry(out, e, word, text);
  return out;
}

void append_important_event(std::string& out, const CalendarEntry& c, std::string_view text) {
  // As the file's full dates show: "  %4d/%02d/%02d", the month padded
  // with a space when there is no time, then "  %2d:%02d〜".
  char line[3 * number_room(4) + 16];
  char* p = line;
  auto put = [&](std::string_view s) { p = std::copy(s.begin(), s.end(), p); };
  put("  ");
  p = write_number(p, c.date.year, 4);
  put("/");
  p = write_number(p, c.date.month, 2, c.span.has_value());
  put("/");
  p = write_number(p, c.date.day, 2, true);
  if (c.span) {
    put("  ");
    p = write_number(p, c.span->start().hour, 2);
    put(":");
    p = write_number(p, c.span->start().minute, 2, true);
    put("〜");
  }
  put("\n    ");
  out.append(line, static_cast<std::size_t>(p - line));
  out += text;
  out += "\n";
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
  const DigestLines::ShownList& shown = lines.list(ListKind::important);
  std::string word, entry_lines;
  if (shown.unlisted_line_first) after_pause |= pager.pass_unlisted_lines();
  auto show = [&] {
    // Its two lines (and the heading's two before the first), as the rows
    // they take when a long text wraps.
    const int entry_rows = listed ? 2 : 4;
    after_pause |= pager.make_room(entry_rows, entry_rows - 1 + console.rows_of(entry_lines));
    start_line();
    if (!listed) {
      console.print(heading);
      pager.count(2);
      listed = true;
    }
    console.print(entry_lines);
    after_pause |= pager.end_line(2);
  };
  std::string room;
  lines.for_each_item(ListKind::important, {}, [&](const ListItem& item) {
    entry_lines.clear();
    if (item.form == nullptr) {
      append_important_event(entry_lines, *item.event, shown_text(item, file, room));
      return show();
    }
    // Both texts are shown as the file's encoding gives them.
    // An n-th weekday's word is "www#n", up to its week as the row places it.
    const ScheduleEntry& e = *item.form;
    const DateForm& form = *form_of(e.shape);
    word.assign(file.display_text(
        form.group == ShapeGroup::nth_weekday
            ? e.date_field.substr(0, static_cast<std::size_t>(form.places.week) + 1)
            : e.weekday_word));
    append_important_entry(entry_lines, e, word, shown_text(item, file, room));
    show();
  });
  if (!listed && !quiet) {
    start_line();
    console.print(heading);
    console.print("  重要な予定はないわよ。\n\n");
    pager.count(4);
  } else if (listed) {
    console.print("\n");
    pager.count(1);
  }
  return listed;
}

}  // namespace mekuri
