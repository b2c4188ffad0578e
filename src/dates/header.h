#pragma once
// The title, the date line in full-width digits, and the fixed holiday table
// the header and the calendar share.

#include <string>
#include <string_view>

#include "dates/day.h"

namespace mekuri {

class Console;

inline constexpr std::string_view version_text = "4.22 /R.1";

// Full-width digits of `value`: mode 2 pads to two digits, mode 4 to four,
// any other mode to none. A sign is dropped; no digit is ever cut.
std::string to_fullwidth(int value, int mode);

// The kanji of weekday 0 (Sunday) to 6; empty for any other value.
std::string_view weekday_kanji(int weekday);

// The holiday's name on that date, or an empty view. The year is for
// sources whose dates move; the fixed table does not use it.
std::string_view find_holiday(int year, int month, int day);

void print_header(Console& console, const day_record& today, bool color);

}  // namespace mekuri
