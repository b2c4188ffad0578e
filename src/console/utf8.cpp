/*
 * Steps through UTF-8 text, finds where it breaks, encodes code points, and finds or rewrites
 * control characters. One decoder judges a single sequence, and both the stepping and the search
 * for a break rest on it, so they agree on what is well-formed. At a bad byte the stepping yields
 * U+FFFD and goes on, while the search stops. No state is kept between calls.
 */
#include "console/utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mekuri {

namespace {

// Length of a well-formed sequence starting at text[pos], or 0.
std::size_t sequence_length(std::string_view text, std::size_t pos, char32_t& cp) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Read without a check, so pos must be below text.size().
  unsigned char b0 = byte(pos);
  std::size_t rest = text.size() - pos;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  auto cont = [&](std::size_t i) { return (byte(pos + i) & 0xC0) == 0x80; };
  // C0 and C1 could only start overlong forms of ASCII; like a stray continuation byte, they fall
  // through to the final 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (rest < 2 || !cont(1)) return 0;
    cp = (char32_t(b0 & 0x1F) << 6) | (byte(pos + 1) & 0x3F);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (rest < 3 || !cont(1) || !cont(2)) return 0;
    cp = (char32_t(b0 & 0x0F) << 12) | (char32_t(byte(pos + 1) & 0x3F) << 6) |
         (byte(pos + 2) & 0x3F);
    // E0 9F BF decodes to 0x7FF, which fits in two bytes, and ED A0 80 to the surrogate 0xD800:
    // both are refused.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (rest < 4 || !cont(1) || !cont(2) || !cont(3)) return 0;
    cp = (char32_t(b0 & 0x07) << 18) | (char32_t(byte(pos + 1) & 0x3F) << 12) |
         (char32_t(byte(pos + 2) & 0x3F) << 6) | (byte(pos + 3) & 0x3F);
    // F4 90 80 80 would give 0x110000, one past the last code point.
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  char32_t cp = 0;
  std::size_t n = sequence_length(text, pos, cp);
  if (n == 0) {
    // Skipping just one byte lets the next be judged afresh: E3 41 gives U+FFFD, then 'A'.
    ++pos;
    return U'\uFFFD';
  }
  pos += n;
  return cp;
}

std::size_t ascii_run(std::string_view text, std::size_t pos) {
  const std::size_t n = text.size();
  // Eight bytes at a time while none has its high bit.
  for (std::uint64_t word; pos + 8 <= n; pos += 8) {
    // memcpy, since pos need not be aligned for a 64-bit read.
    std::memcpy(&word, text.data() + pos, 8);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (pos < n && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

std::size_t utf8_breaks_at(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    pos = ascii_run(text, pos);
    // The run may reach the end, where sequence_length would have no byte to read.
    if (pos == text.size()) break;
    char32_t cp = 0;
    const std::size_t n = sequence_length(text, pos, cp);
    // A sequence cut off by the end of the text also counts, reported at its lead byte.
    if (n == 0) return pos;
    pos += n;
  }
  return std::string_view::npos;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+3042 becomes E3 81 82: the top four bits, then six and six.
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

namespace {
// An ASCII control that a text may not carry to the terminal: all of C0 but
// the tab, and DEL.
bool is_ascii_control(unsigned char b) { return (b < 0x20 && b != '\t') || b == 0x7F; }
}  // namespace

bool has_controls(std::string_view utf8) {
  const std::size_t n = utf8.size();
  std::size_t start = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time (the last sixteen overlapping what went
  // before): only a text that may hold a control (a byte below 0x20, 0x7F,
  // or C2 that may start a C1 control) is looked at closely.
  if (n >= 16) {
    // The minimum with 0x1F equals the byte only when it is at most 0x1F, an unsigned test that
    // SSE2's signed compares lack. A tab or a harmless C2 A9 is suspect too; the byte loop settles
    // it.
    auto suspect = [&](std::size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8.data() + at));
      const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
      const __m128i odd = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2))));
      return _mm_movemask_epi8(_mm_or_si128(low, odd)) != 0;
    };
    for (; start + 16 <= n; start += 16) {
      if (suspect(start)) break;
    }
    // Not taken after a break: the byte loop then starts at the suspect block. A C2 ending a block
    // makes it suspect, so its pair is never split unseen.
    if (start + 16 > n) {
      if (start == n || !suspect(n - 16)) return false;
      start = n - 16;
    }
  }
#endif
  for (std::size_t i = start; i < n; ++i) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (is_ascii_control(b)) return true;
    // C1 controls are C2 80 to C2 9F.
    if (b == 0xC2 && i + 1 < n && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) return true;
  }
  return false;
}

void append_visible(std::string_view utf8, std::string& out) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      if (is_ascii_control(b)) {
        ++pos;
        out += '^';
        // ESC is 0x1B, and 0x1B + 0x40 is '['.
        out += static_cast<char>(b == 0x7F ? '?' : b + 0x40);
        continue;
      }
      // Printable ASCII goes over as a run.
      const std::size_t start = pos;
      while (pos < utf8.size() && static_cast<unsigned char>(utf8[pos]) < 0x80 &&
             !is_ascii_control(static_cast<unsigned char>(utf8[pos]))) {
        ++pos;
      }
      out.append(utf8.substr(start, pos - start));
      continue;
    }
    const std::size_t start = pos;
    char32_t cp = next_code_point(utf8, pos);
    // The two bytes of a C1 control become a single U+FFFD; other sequences are copied from the
    // source, not encoded again.
    if (cp >= 0x80 && cp <= 0x9F) {
      append_utf8(out, U'\uFFFD');
    } else {
      out.append(utf8.substr(start, pos - start));
    }
  }
}

}  // namespace mekuri
