/*
 * Turns numbers and printf patterns into text, sizing the string to what is written.
 */
#include "console/numbers.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace mekuri {

std::string format(const char* pattern, ...) {
  char small[256];
  va_list args;
  va_start(args, pattern);
  va_list again;
  // The first vsnprintf uses up `args`, so a second pass over the arguments needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, pattern, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else {
    // One byte more for the terminating null, cut off again afterwards.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), pattern, again);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

char* write_any_number(char* out, int value, int width, bool zero_pad) {
  char digits[16];
  int n = 0;
  // Counted in unsigned, so that INT_MIN has its digits too.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const int length = n + (value < 0 ? 1 : 0);
  const int padding = width > length ? width - length : 0;
  // Spaces go before the sign and zeros after it: -5 in width 4 is "  -5" or "-005".
  if (!zero_pad) out = std::fill_n(out, padding, ' ');
  if (value < 0) *out++ = '-';
  if (zero_pad) out = std::fill_n(out, padding, '0');
  while (n > 0) *out++ = digits[--n];
  return out;
}

void append_number(std::string& out, int value, int width, bool zero_pad) {
  const std::size_t at = out.size();
  // Grows the string to the most the number can take, writes in place, then cuts it to the end
  // returned.
  out.resize(at + number_room(width));
  out.resize(
      static_cast<std::size_t>(write_number(out.data() + at, value, width, zero_pad) - out.data()));
}

}  // namespace mekuri
