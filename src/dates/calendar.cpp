#include "dates/calendar.h"

#include "console/console.h"
#include "console/numbers.h"
#include "dates/header.h"
#include "dates/palette.h"

namespace mekuri {

MonthGrid make_month_grid(int year, int month) {
  MonthGrid grid;
  int column = make_day(year, month, 1).weekday;
  int row = 0;
  int length = month_length(year, month);
  for (int d = 1; d <= length; ++d) {
    grid.cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = d;
    if (++column > 6 && d < length) {
      column = 0;
      ++row;
    }
  }
  grid.rows = row + 1;
  return grid;
}

std::string cell_attribute(int day, int column, int year, int month, int today,
                           const DateStyle& style) {
  const Palette& palette = style.palette;
  std::string s = "\x1b[";
  if (const std::optional<Role> role = weekday_role(column)) s += palette[*role];
  // The roles after the weekday's each come with their ';', also where no
  // weekday parameter stands before it: an empty parameter reads as 0, the
  // reset, so such a cell still starts plain.
  auto add = [&](Role role) {
    if (palette[role].empty()) return;
    s += ';';
    s += palette[role];
  };
  // Looked up only when it would be drawn.
  if (!palette[Role::holiday].empty() &&
      !find_holiday(year, month, day, style.holidays, style.sky).empty()) {
    add(Role::holiday);
  }
  if (day == today) add(Role::today);
  if (s.size() == 2 && !palette.reset_plain_cells) return {};
  s += "m";
  return s;
}

void show_calendar(Console& console, const DayRecord& today, const DateStyle& style) {
  MonthGrid grid = make_month_grid(today.year, today.month);
  std::string out = "カレンダー  " + to_fullwidth(today.month, 0) + "月\n\n";
  // Under 28 columns the week is drawn three cells a day, which fits 20:
  // two-letter names, and no blank after the last day of a row.
  const bool narrow = console.layout_columns() < 28;
  append_in_role(out, style.palette, Role::sunday, narrow ? "Su" : "Sun");
  out += narrow ? " Mo Tu We Th Fr " : " Mon Tue Wed Thu Fri ";
  append_in_role(out, style.palette, Role::saturday, narrow ? "Sa" : "Sat");
  out += "\n";
  for (int r = 0; r < grid.rows; ++r) {
    if (r > 0) {
      out += "\n";
    }
    for (int c = 0; c < 7; ++c) {
      int d = grid.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      if (d == 0) {
        // Blanks only lead the first week; the last week simply stops.
        if (r == 0) out += narrow ? "   " : "    ";
        continue;
      }
      if (!narrow) out += " ";
      const std::string attribute = cell_attribute(d, c, today.year, today.month, today.day, style);
      out += attribute;
      append_number(out, d, 2);
      if (!attribute.empty()) out += "\x1b[m";
      if (!narrow || c < 6) out += " ";
    }
  }
  out += "\n\n";
  console.print(out);
}

}  // namespace mekuri
