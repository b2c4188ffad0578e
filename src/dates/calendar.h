#pragma once
// The month calendar: the days laid out in a grid first, then drawn cell by
// cell with their colours.

#include <array>
#include <string>

#include "civil/day.h"
#include "dates/holidays.h"

namespace mekuri {

class Console;

// Up to six weeks of seven columns, Sunday first; 0 marks an empty cell.
struct MonthGrid {
  std::array<std::array<int, 7>, 6> cells{};
  int rows = 0;
};

MonthGrid make_month_grid(int year, int month);

// The escape sequence that opens one day cell; empty for a plain cell
// that the palette leaves without one.
std::string cell_attribute(int day, int column, int year, int month, int today,
                           const DateStyle& style);

// Writes the calendar of today's month.
void show_calendar(Console& console, const DayRecord& today, const DateStyle& style);

}  // namespace mekuri
