#pragma once
// The check mode: what is wrong with a schedule line, in the words the
// program shows its writer. A line that no list will ever show, or that
// cannot mean what its writer meant, gets one message per problem.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"

namespace mekuri {

// Turns bytes of the file into text to show (the file may be Shift-JIS).
using show_bytes = std::function<std::string(std::string_view)>;

// `line` is a line as read (without its line feed); `today` decides whether
// an important dated entry has passed. Pieces of the line quoted in a
// message go through `show`.
std::vector<std::string> check_line(
    std::string_view line, const day_record& today,
    const show_bytes& show = [](std::string_view s) { return std::string(s); });

}  // namespace mekuri
