#pragma once
// The check mode: what is wrong with a schedule line, in the words the
// program shows its writer. A line that no list will ever show, or that
// cannot mean what its writer meant, gets one message per problem.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "civil/day.h"

namespace mekuri {

class ScheduleFile;

// Turns bytes of the file into text to show (the file may be Shift-JIS).
using ShowBytes = std::function<std::string(std::string_view)>;

// `line` is a line as read (without its line feed); `today` decides whether
// an important dated entry has passed. Pieces of the line quoted in a
// message go through `show`.
std::vector<std::string> check_line(
    std::string_view line, const DayRecord& today,
    const ShowBytes& show = [](std::string_view s) { return std::string(s); });

// The longest line the check reads (1 MiB); a longer one is told as too
// long and skipped.
inline constexpr std::size_t longest_checked_line = 1024 * 1024;
// How much of a too-long line its report shows, in bytes.
inline constexpr std::size_t shown_of_long_line = 60;
// Past this many bytes of lines with a problem, the rest are only counted.
inline constexpr std::size_t most_kept_bytes = 16 * 1024 * 1024;

// One line of the file with what is wrong with it, ready to show.
struct LineReport {
  std::size_t number;  // counted from 1; 0 for what is said of the whole file
  std::string line;    // as shown
  std::vector<std::string> messages;
};

// Reads the whole file and reports, in order, every line that check_line
// finds a problem with, and the file's own problems at the line where they
// show: a file read as Shift-JIS because of one line that is not UTF-8, a
// Ctrl-Z before the end, and carriage returns that are no line end.
std::vector<LineReport> check_file(ScheduleFile& file, const DayRecord& today);

}  // namespace mekuri
