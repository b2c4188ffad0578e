#include "calendars/ical_write.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mekuri {

namespace {

// Whether any byte of the word is one that TEXT escapes: most texts have
// none, and are then copied whole.
bool word_has_special(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  const auto zero_byte = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
  return zero_byte(w ^ (ones * '\\')) || zero_byte(w ^ (ones * ';')) ||
         zero_byte(w ^ (ones * ',')) || zero_byte(w ^ (ones * '\n'));
}

}  // namespace

void append_ical_text(std::string& out, std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if (word_has_special(w)) break;
  }
  if (i + 8 > text.size() && text.substr(i).find_first_of("\\;,\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  std::size_t from = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' && c != ';' && c != ',' && c != '\n') continue;
    out.append(text.substr(from, i - from));
    out += '\\';
    out += c == '\n' ? 'n' : c;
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
