#pragma once
// The title and the date line in full-width digits.

#include <string>
#include <string_view>
#include <vector>

#include "civil/day.h"
#include "dates/holidays.h"
#include "version.h"

namespace mekuri {

class Console;

inline constexpr std::string_view version_text = MEKURI_VERSION_TEXT;

// Full-width digits of `value`: mode 2 pads to two digits, mode 4 to four,
// any other mode to none. A sign is dropped; no digit is ever cut.
std::string to_fullwidth(int value, int mode);

// The kanji of weekday 0 (Sunday) to 6; empty for any other value.
std::string_view weekday_kanji(int weekday);

// The title, the date line and a blank line after each. `below_date` are
// lines (each ending in '\n') shown right under the date line, before its
// blank line.
void print_header(Console& console, const DayRecord& today, const DateStyle& style,
                  const std::vector<std::string>& below_date = {});

}  // namespace mekuri
