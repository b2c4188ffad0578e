#include <algorithm>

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

ScheduleEntry calendar_important_entry(const CalendarEntry& c) {
  ScheduleEntry e;
  e.shape = c.start_hour >= 0 ? EntryShape::full_date_start : EntryShape::full_date;
  e.entry_year = c.date.year;
  e.entry_month = c.date.month;
  e.entry_day = c.date.day;
  e.start_hour = c.start_hour;
  e.start_minute = c.start_minute;
  return e;
}

bool list_important(const DigestLines& lines, ScheduleFile& file, Console& console, bool quiet) {
  bool listed = false;
  const DigestLines::ShownList& shown = lines.list(ListKind::important);
  std::string word, entry_lines;
  auto show = [&] {
    if (!listed) {
      console.print(heading);
      listed = true;
    }
    console.print(entry_lines);
  };
  DigestLines::for_each_entry(shown, [&](const ScheduleEntry& e) {
    // Both texts are shown as the file's encoding gives them.
    // An n-th weekday's word is "www#n", up to its week as the row places it.
    const DateForm& form = *form_of(e.shape);
    word.assign(file.display_text(
        form.group == ShapeGroup::nth_weekday
            ? e.date_field.substr(0, static_cast<std::size_t>(form.places.week) + 1)
            : e.weekday_word));
    entry_lines.clear();
    append_important_entry(entry_lines, e, word, file.display_text(e.entry_text));
    show();
  });
  for (const CalendarEntry& c : lines.calendar_list(ListKind::important)) {
    entry_lines.clear();
    append_important_entry(entry_lines, calendar_important_entry(c), "", visible_text(c.text));
    show();
  }
  if (!listed && !quiet) {
    console.print(heading);
    console.print("  重要な予定はないわよ。\n\n");
  } else if (listed) {
    console.print("\n");
  }
  return listed;
}

}  // namespace mekuri
