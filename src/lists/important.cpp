#include <algorithm>
#include <vector>

#include "console/console.h"
#include "console/numbers.h"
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

namespace {

// On a window too narrow for it, the heading breaks after its "。".
void print_heading(Console& console, int columns) {
  if (columns >= 80) return console.print(heading);
  const std::size_t stop = heading.find("。") + std::string_view("。").size();
  const RowPiece pieces[] = {{"", heading.substr(0, stop)},
                             {"", heading.substr(stop, heading.size() - stop - 2)}};
  console.print(console.fit_pieces(pieces, columns) + "\n\n");
}

// An entry's first line on a narrow window: where it is wider than the
// window, broken between its words (the weekday, the date, the times), each
// row from the indent.
void fit_date_line(std::string& lines, int columns, std::vector<RowPiece>& pieces,
                   Console& console) {
  const std::size_t end = lines.find('\n');
  const std::string_view first = std::string_view(lines).substr(0, end);
  if (console.cells(first) <= columns) return;
  pieces.clear();
  for (std::size_t at = 0; at < first.size();) {
    const std::size_t word = first.find_first_not_of(' ', at);
    if (word == std::string_view::npos) break;
    const std::size_t space = std::min(first.find(' ', word), first.size());
    // The first keeps the indent it begins with.
    const std::size_t from = pieces.empty() ? 0 : word;
    pieces.push_back({"  ", first.substr(from, space - from)});
    at = space;
  }
  const std::string fitted = console.fit_pieces(pieces, columns, "  ");
  lines.replace(0, end, fitted);
}

}  // namespace

bool list_important(const DigestLines& lines, ScheduleFile& file, Console& console, bool quiet) {
  bool listed = false;
  std::string word, entry_lines;
  const int columns = console.layout_columns();
  std::vector<RowPiece> pieces;
  auto show = [&] {
    if (!listed) {
      print_heading(console, columns);
      listed = true;
    }
    if (columns < 80) fit_date_line(entry_lines, columns, pieces, console);
    console.print(entry_lines);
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
    print_heading(console, columns);
    console.print("  重要な予定はないわよ。\n\n");
  } else if (listed) {
    console.print("\n");
  }
  return listed;
}

}  // namespace mekuri
