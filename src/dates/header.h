#pragma once
// The title and the date line in full-width digits.

#include <string>
#include <string_view>

#include "dates/day.h"
#include "dates/holidays.h"

namespace mekuri {

class Console;

inline constexpr std::string_view version_text = "4.22 /R.1";

// Full-width digits of `value`: mode 2 pads to two digits, mode 4 to four,
// any other mode to none. A sign is dropped; no digit is ever cut.
std::string to_fullwidth(int value, int mode);

// The kanji of weekday 0 (Sunday) to 6; empty for any other value.
std::string_view weekday_kanji(int weekday);

void print_header(Console& console, const day_record& today, const date_style& style);

}  // namespace mekuri
