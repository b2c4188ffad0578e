#pragma once
// National holidays: the program's fixed table of fifteen dates, or the
// holidays the law gives each year. Header and calendar ask the same lookup.

#include <string_view>

#include "dates/palette.h"

namespace mekuri {

struct Sky;

enum class HolidaySource {
  fixed,    // the fifteen fixed dates, whatever the year
  current,  // the holidays in force in the year of the date
};

// How the header and the calendar draw dates: the palette of their roles,
// and whose holidays.
struct DateStyle {
  Palette palette = color_palette;
  HolidaySource holidays = HolidaySource::fixed;
  // The equinox days past those the published formulas give are computed
  // with it; without one there are none.
  const Sky* sky = nullptr;
};

// The holiday's name on that date, or an empty view.
std::string_view find_holiday(int year, int month, int day,
                              HolidaySource source = HolidaySource::fixed,
                              const Sky* sky = nullptr);

// Whether the law's equinox days of `year` need the sky to be known.
bool equinoxes_need_sky(int year);

}  // namespace mekuri
