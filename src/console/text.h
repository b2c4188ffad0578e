#pragma once
// Small text helpers shared by every section: printf-style formatting into a
// string (the output patterns are printf patterns) and UTF-8 stepping.

#include <cstdint>
#include <string>
#include <string_view>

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

// Decodes the UTF-8 sequence at text[pos] and advances pos past it. A byte
// that does not start a valid sequence yields U+FFFD and advances by one.
char32_t next_code_point(std::string_view text, std::size_t& pos);

void append_utf8(std::string& out, char32_t cp);

// Where a text stops being well-formed UTF-8, or npos when it is all.
std::size_t utf8_breaks_at(std::string_view text);

// Whether a UTF-8 text holds a control character, which would drive the
// terminal if it were written as it stands.
bool has_controls(std::string_view utf8);
// The text as `cat -v` and `less` show it: C0 controls but TAB in caret
// notation (^[ for ESC), DEL as ^?, C1 controls (U+0080 to U+009F) as
// U+FFFD. Nothing else changes.
void append_visible(std::string_view utf8, std::string& out);

// Whether a text, given in pieces cut anywhere, is well-formed UTF-8 (no
// overlongs, no surrogates). Whole schedule
// files go through it before they are shown, so it checks sixteen bytes at
// a time: whether a byte is right depends only on it and the three before.
class Utf8Validator {
 public:
  void feed(std::string_view chunk);
  // True when everything fed so far is well-formed and ends a sequence.
  bool finish() const;
  bool failed() const { return failed_; }

 private:
  unsigned char tail_[3] = {0, 0, 0};  // the last three bytes fed, oldest first
  bool failed_ = false;
};

}  // namespace mekuri
