/*
 * Gathers the environment's variables as bare pointers and finds the running program's path
 * through the kernel's link.
 */
#include "system/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace mekuri {

// The pointers lead into the environment itself, not to copies: a later setenv() may leave them
// stale.
Environment read_environment() {
  Environment e;
  e.lc_all = std::getenv("LC_ALL");
  e.lc_ctype = std::getenv("LC_CTYPE");
  e.lang = std::getenv("LANG");
  e.no_color = std::getenv("NO_COLOR");
  e.xdg_config_home = std::getenv("XDG_CONFIG_HOME");
  e.home = std::getenv("HOME");
  e.term = std::getenv("TERM");
  e.tz = std::getenv("TZ");
  e.visual = std::getenv("VISUAL");
  e.editor = std::getenv("EDITOR");
  return e;
}

std::string program_path(const char* argv0) {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return argv0 != nullptr ? argv0 : "mekuri";
    // readlink() cuts a long path silently, so a full buffer counts as cut: 256 bytes of 256 means
    // another try with 512.
    if (static_cast<std::size_t>(n) < buf.size())
      return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace mekuri
