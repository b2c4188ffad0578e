#pragma once
// What the program reads of its environment, read once at its start into a
// plain value: nothing below the program's entry asks for a variable.

#include <string>

namespace mekuri {

// Each variable as getenv() gives it: null when unset.
struct Environment {
  const char* lc_all = nullptr;
  const char* lc_ctype = nullptr;
  const char* lang = nullptr;
  const char* no_color = nullptr;
  const char* xdg_config_home = nullptr;
  const char* home = nullptr;
  const char* term = nullptr;
  const char* tz = nullptr;
  const char* visual = nullptr;
  const char* editor = nullptr;
};

Environment read_environment();

// /proc/self/exe, or argv[0] when that cannot be read.
std::string program_path(const char* argv0);

}  // namespace mekuri
