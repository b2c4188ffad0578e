// MEKURI_VECTOR_LEVEL=bytewise|portable|avx2 runs the whole suite with the
// UTF-8 check capped at that level: CTest runs it once at each (see
// tests/CMakeLists.txt), so every reading of a file is tried on every path.

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "console/utf8_check.h"

namespace {

const bool capped = [] {
  using mekuri::VectorLevel;
  const char* level = std::getenv("MEKURI_VECTOR_LEVEL");
  if (level == nullptr || *level == '\0') return false;
  const struct {
    const char* name;
    VectorLevel level;
  } levels[] = {{"bytewise", VectorLevel::bytewise},
                {"portable", VectorLevel::portable},
                {"avx2", VectorLevel::avx2},
                {"avx512", VectorLevel::avx512}};
  for (const auto& l : levels) {
    if (std::strcmp(level, l.name) == 0) {
      mekuri::cap_default_vector_level(l.level);
      return true;
    }
  }
  throw std::invalid_argument(std::string("MEKURI_VECTOR_LEVEL: no level ") + level);
}();

}  // namespace
