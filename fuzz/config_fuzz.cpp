// The configuration file: any text is read without the parser reaching
// anything the sanitizers see or an assertion of its own, and every problem
// is told as "config.toml:LINE: why" at a line the text has.

#include <algorithm>
#include <cstdint>
#include <string>

#include "driver/config.h"

using namespace mekuri;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ConfigFile config = parse_config(text, "/home/chiyono");
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const std::string& problem : config.problems) {
    const std::string_view head = "config.toml:";
    if (!problem.starts_with(head)) __builtin_trap();
    const std::size_t line = std::stoul(problem.substr(head.size()));
    if (line == 0 || line > lines) __builtin_trap();
  }
  for (const std::string& path : config.calendars) {
    if (path.empty()) __builtin_trap();
  }
  return 0;
}
