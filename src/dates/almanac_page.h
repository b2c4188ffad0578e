#pragma once
// The almanac's page as it stands under the date line.

#include <string>
#include <vector>

#include "almanac/almanac.h"

namespace mekuri {

class Console;

// The page's lines: the first always, a second on a day with a solar term,
// a seasonal day or a lucky day. Each ends with '\n'. Their width is
// measured as `console` will show them.
std::vector<std::string> almanac_lines(const AlmanacDay& day, Console& console);

}  // namespace mekuri
