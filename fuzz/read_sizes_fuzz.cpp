// However the reads cut the file, one pass offers and takes the same lines
// and decides the same encoding: a pass reading 1 to 61 bytes at a time
// (the first byte chooses) against one reading 64 KiB blocks.

#include <cstdint>
#include <string>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  using mekuri::fuzzing::one_pass;
  if (one_pass(bytes, 1 + data[0] % 61) != one_pass(bytes, 64 * 1024)) __builtin_trap();
  return 0;
}
