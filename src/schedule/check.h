#pragma once
// The check mode: what is wrong with a schedule line, in the words the
// program shows its writer. A line that no list will ever show, or that
// cannot mean what its writer meant, gets one message per problem.

#include <string>
#include <string_view>
#include <vector>

#include "dates/day.h"

namespace mekuri {

// `line` is a line as read (without its line feed); `today` decides whether
// an important dated entry has passed.
std::vector<std::string> check_line(std::string_view line, const day_record& today);

}  // namespace mekuri
