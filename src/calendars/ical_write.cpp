#include "calendars/ical_write.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mekuri {

namespace {

bool is_special(char c) { return c == '\\' || c == ';' || c == ',' || c == '\n'; }

// Where the next byte that TEXT escapes stands from `i` on, or the end: most
// texts have none, and are then copied whole.
std::size_t next_special(std::string_view text, std::size_t i) {
#if defined(__SSE2__)
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(v, _mm_set1_epi8(';'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    if (const int mask = _mm_movemask_epi8(hit)) {
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
#endif
  while (i < text.size() && !is_special(text[i])) ++i;
  return i;
}

}  // namespace

void append_ical_text(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (std::size_t i = next_special(text, 0); i < text.size(); i = next_special(text, from)) {
    out.append(text.substr(from, i - from));
    out += '\\';
    out += text[i] == '\n' ? 'n' : text[i];
    from = i + 1;
  }
  out.append(text.substr(from));
}

namespace {

constexpr std::size_t longest_line = 75;

// A content line with its CRLF, read in place: folding a long one needs no
// copy of it.
class WithCrlf {
 public:
  explicit WithCrlf(std::string_view line) : line_(line) {}
  std::size_t size() const { return line_.size() + 2; }
  std::string_view line() const { return line_; }
  char operator[](std::size_t i) const {
    return i < line_.size() ? line_[i] : i == line_.size() ? '\r' : '\n';
  }
  void append(std::string& out, std::size_t from, std::size_t to) const {
    if (from < line_.size()) out.append(line_.substr(from, std::min(to, line_.size()) - from));
    if (from <= line_.size() && to > line_.size()) out += '\r';
    if (to == size()) out += '\n';
  }

 private:
  std::string_view line_;
};

// Where the physical line that starts at `start` ends, in `s` (which ends
// in CRLF): the library's rule, counting the CRLF as part of the line.
std::size_t next_line_start(const WithCrlf& s, std::size_t start) {
  const std::size_t left = s.size() - start;
  if (left < longest_line) return s.size();
  if (start + longest_line <= s.line().size()) {
    // The window lies in the line itself (the usual case): read in place.
    const char* line = s.line().data();
    for (std::size_t pos = start + longest_line - 2; pos > start; --pos) {
      if (line[pos] == ';' || line[pos] == ':' || line[pos] == ' ') return pos + 1;
    }
    for (std::size_t pos = start + longest_line - 1; pos > start; --pos) {
      const auto c = static_cast<unsigned char>(line[pos]);
      if ((c & 0x80) == 0 || (c & 0xc0) == 0xc0) return pos;
    }
    return start + longest_line - 1;
  }
  for (std::size_t pos = start + longest_line - 2; pos > start; --pos) {
    if (s[pos] == ';' || s[pos] == ':' || s[pos] == ' ') return pos + 1;
  }
  for (std::size_t pos = start + longest_line - 1; pos > start; --pos) {
    const auto c = static_cast<unsigned char>(s[pos]);
    if ((c & 0x80) == 0 || (c & 0xc0) == 0xc0) {
      // A break between CR and LF would leave a bare CR and a line of LF;
      // the rest fits whole, its CRLF not being part of the 75 octets.
      return s[pos] == '\n' ? s.size() : pos;
    }
  }
  return start + longest_line - 1;
}

}  // namespace

void append_ical_line(std::string& out, std::string_view line) {
  if (line.size() + 2 < longest_line) {
    out.append(line);
    out.append("\r\n");
    return;
  }
  const WithCrlf whole(line);
  for (std::size_t start = 0; start < whole.size();) {
    const std::size_t next = next_line_start(whole, start);
    if (start != 0) out.append("\r\n ");
    whole.append(out, start, next);
    start = next;
  }
}

}  // namespace mekuri
