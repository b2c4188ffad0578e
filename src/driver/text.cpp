/*
 * Builds strings from printf patterns and moves between UTF-8 bytes and code points. Decoding and
 * validation share one strict sequence check, so next_code_point substitutes U+FFFD exactly where
 * is_valid_utf8 would fail. A caller walks a text by passing the same position back until it
 * reaches the end.
 */
#include "driver/text.h"

#include <cstdarg>
#include <cstdio>

namespace mekuri {

std::string format(const char* pattern, ...) {
  char small[256];
  va_list args;
  va_start(args, pattern);
  va_list again;
  // The first vsnprintf uses up `args`, so a second pass over a long result needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, pattern, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  // A length of 255 still fits; 256 does not, since the terminating NUL needs a byte too.
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), pattern, again);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

namespace {

// Length of a well-formed sequence starting at text[pos], or 0.
std::size_t sequence_length(std::string_view text, std::size_t pos, char32_t& cp) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(pos);
  std::size_t rest = text.size() - pos;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  auto cont = [&](std::size_t i) { return (byte(pos + i) & 0xC0) == 0x80; };
  // C0 and C1 could only start overlong forms of ASCII, so they fall through to 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (rest < 2 || !cont(1)) return 0;
    cp = (char32_t(b0 & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (rest < 3 || !cont(1) || !cont(2)) return 0;
    cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(byte(pos + 1) & 0x3F) << 6) |
         (byte(pos + 2) & 0x3F);
    // Rejects overlong forms (E0 80 80 gives 0) and the surrogates.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (rest < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
    cp = (char32_t(b0 & 0x07) << 18) | (char32_t(byte(pos + 1) & 0x3F) << 12) |
         (char32_t(byte(pos + 2) & 0x3F) << 6) | (byte(pos + 3) & 0x3F);
    // F4 90 80 80 would give 0x110000, past the last code point.
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

// `pos` must be less than text.size(), as the first byte is read unchecked.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  char32_t cp = 0;
  std::size_t n = sequence_length(text, pos, cp);
  if (n == 0) {
    // Skipping a single byte guarantees progress and lets decoding resume at the very next byte.
    ++pos;
    return U'\uFFFD';
  }
  pos += n;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // For example, U+3042 becomes E3 81 82.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t cp = 0;
    std::size_t n = sequence_length(text, pos, cp);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

}  // namespace mekuri
