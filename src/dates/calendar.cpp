#include "dates/calendar.h"

#include "console/console.h"
#include "console/numbers.h"
#include "console/pager.h"
#include "dates/header.h"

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
  std::string s = "\x1b[";
  if (style.color) {
    if (column == 0) s += "31";
    if (column == 6) s += "36";
    if (!find_holiday(year, month, day, style.holidays).empty()) s += ";31";
  }
  if (day == today) s += ";7";
  s += "m";
  return s;
}

void show_calendar(Console& console, Pager& pager, const DayRecord& today, const DateStyle& style) {
  const bool color = style.color;
  MonthGrid grid = make_month_grid(today.year, today.month);
  std::string out = "カレンダー  " + to_fullwidth(today.month, 0) + "月\n\n";
  out += color ? "\x1b[31mSun\x1b[m Mon Tue Wed Thu Fri \x1b[36mSat\x1b[m\n"
               : "Sun Mon Tue Wed Thu Fri Sat\n";
  pager.add(3);
  for (int r = 0; r < grid.rows; ++r) {
    if (r > 0) {
      out += "\n";
      pager.add(1);
    }
    for (int c = 0; c < 7; ++c) {
      int d = grid.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      if (d == 0) {
        // Blanks only lead the first week; the last week simply stops.
        if (r == 0) out += "    ";
        continue;
      }
      out += " ";
      out += cell_attribute(d, c, today.year, today.month, today.day, style);
      append_number(out, d, 2);
      out += "\x1b[m ";
    }
  }
  out += "\n\n";
  pager.add(2);
  console.print(out);
}

}  // namespace mekuri
