#pragma once
// National holidays: the program's fixed table of fifteen dates, or the
// holidays the law gives each year. Header and calendar ask the same lookup.

#include <string_view>

#include "dates/palette.h"

namespace mekuri {

enum class HolidaySource {
  fixed,    // the fifteen fixed dates, whatever the year
  current,  // the holidays in force in the year of the date
};

// How the header and the calendar draw dates: the palette of their roles,
// and whose holidays.
struct DateStyle {
  Palette palette = color_palette;
  HolidaySource holidays = HolidaySource::fixed;
};

// The holiday's name on that date, or an empty view.
std::string_view find_holiday(int year, int month, int day,
                              HolidaySource source = HolidaySource::fixed);

}  // namespace mekuri
