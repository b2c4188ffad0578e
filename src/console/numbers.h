#pragma once
// Numbers into text: printf-style formatting into a string (the output
// patterns are printf patterns) and the lists' numbers without a pattern.

#include <cstddef>
#include <string>

namespace mekuri {

// Formats like snprintf. Entry texts never go through the pattern: callers
// append them to the result as data.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// Appends `value` as printf's "%d" writes it with a field width ("%2d"), or
// with zero padding too ("%02d"): the lists' numbers, without a pattern.
void append_number(std::string& out, int value, int width = 0, bool zero_pad = false);
// The same written at `out`, which has room for number_room(width) bytes;
// returns the end of what it wrote.
constexpr std::size_t number_room(int width) { return 12 + (width > 0 ? width : 0); }
char* write_any_number(char* out, int value, int width, bool zero_pad);
inline char* write_number(char* out, int value, int width = 0, bool zero_pad = false) {
  // The lists' numbers, two places or a year of four digits, without a call.
  if (width == 2 && value >= 0 && value < 100) {
    out[0] = value >= 10 ? static_cast<char>('0' + value / 10) : zero_pad ? '0' : ' ';
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
  }
  if (width == 4 && value >= 1000 && value < 10000) {
    out[0] = static_cast<char>('0' + value / 1000);
    out[1] = static_cast<char>('0' + value / 100 % 10);
    out[2] = static_cast<char>('0' + value / 10 % 10);
    out[3] = static_cast<char>('0' + value % 10);
    return out + 4;
  }
  return write_any_number(out, value, width, zero_pad);
}
// "%02d", most often of a number below 100.
inline void append_02d(std::string& out, int value) {
  if (value >= 0 && value < 100) {
    const char digits[2] = {static_cast<char>('0' + value / 10),
                            static_cast<char>('0' + value % 10)};
    out.append(digits, 2);
  } else {
    append_number(out, value, 2, true);
  }
}

}  // namespace mekuri
