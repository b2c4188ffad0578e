#include "console/keys.h"

#include <locale.h>
#include <wctype.h>

namespace mekuri {

namespace {

constexpr int escape = 0x1B;
constexpr char32_t zero_width_joiner = 0x200D;

// The bytes that follow `lead` in one character of the encoding.
int trail_count(int lead, Encoding encoding) {
  if (encoding == Encoding::cp932) {
    return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 1 : 0;
  }
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  // ASCII, stray trail bytes and bytes that start no character are keys by themselves.
  return 0;
}

bool is_trail(int byte, Encoding encoding) {
  if (encoding == Encoding::cp932) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
  }
  return byte >= 0x80 && byte <= 0xBF;
}

bool is_regional_indicator(char32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

// The bytes of one key as they are read: those left over from the last key
// first, then the terminal's.
class KeyBytes {
 public:
  KeyBytes(const std::function<int(bool)>& next, std::string& unread)
      : next_(next), unread_(unread) {}
  int get(bool wait) {
    if (unread_.empty()) return next_(wait);
    const int b = static_cast<unsigned char>(unread_.front());
    unread_ = unread_.substr(1);
    return b;
  }
  // Bytes read ahead that turned out to be the next key's.
  void give_back(const std::string& bytes) { unread_ = bytes + unread_; }

 private:
  const std::function<int(bool)>& next_;
  std::string& unread_;
};

// The rest of a character whose first byte is `lead`, as far as it came;
// its bytes (the lead included) in `bytes`. False when a byte that came is
// no part of it: that byte is then the last of `bytes`.
bool read_character(KeyBytes& in, int lead, Encoding encoding, std::string& bytes) {
  bytes.assign(1, static_cast<char>(lead));
  for (int left = trail_count(lead, encoding); left > 0; --left) {
    const int b = in.get(false);
    if (b < 0) return true;
    bytes += static_cast<char>(b);
    if (!is_trail(b, encoding)) return false;
  }
  return true;
}

char32_t decode_utf8(const std::string& bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const int trails = static_cast<int>(bytes.size()) - 1;
  char32_t cp = trails == 0 ? lead : lead & (0x3F >> trails);
  for (int i = 1; i <= trails; ++i) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  return cp;
}

// What joins the UTF-8 character just read and has come with it.
void read_joined(KeyBytes& in, char32_t first) {
  char32_t previous = first;
  bool pair_open = is_regional_indicator(first);
  std::string bytes;
  for (;;) {
    const int lead = in.get(false);
    if (lead < 0) return;
    const bool whole = read_character(in, lead, Encoding::utf8, bytes);
    const bool complete =
        whole && static_cast<int>(bytes.size()) == 1 + trail_count(lead, Encoding::utf8);
    const char32_t cp = complete && lead >= 0x80 ? decode_utf8(bytes) : 0;
    const bool joins = cp != 0 && (previous == zero_width_joiner || joins_previous(cp) ||
                                   (pair_open && is_regional_indicator(cp)));
    if (!joins) {
      in.give_back(bytes);
      return;
    }
    if (is_regional_indicator(cp)) pair_open = !pair_open || previous == zero_width_joiner;
    previous = cp;
  }
}

}  // namespace

bool joins_previous(char32_t cp) {
  // Emoji modifiers (skin tones) and tags are no combining marks to the C
  // library; the joiner itself joins what stands before it.
  if (cp == zero_width_joiner || (cp >= 0x1F3FB && cp <= 0x1F3FF) ||
      (cp >= 0xE0020 && cp <= 0xE007F)) {
    return true;
  }
  // Combining marks and variation selectors, as the C library classes them.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  static const wctype_t combining = utf8 != nullptr ? wctype_l("combining", utf8) : 0;
  if (combining != 0) return iswctype_l(static_cast<wint_t>(cp), combining, utf8) != 0;
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
         (cp >= 0xE0100 && cp <= 0xE01EF);
}

int read_whole_key(const std::function<int(bool wait)>& next, std::string& unread,
                   Encoding encoding) {
  KeyBytes in(next, unread);
  const int key = in.get(true);
  if (key < 0) return key;
  if (key == escape) {
    int b = in.get(false);
    if (b == '[') {
      // Parameter and intermediate bytes, then the final byte.
      do {
        b = in.get(false);
      } while (b >= 0x20 && b <= 0x3F);
      if (b >= 0x40 && b <= 0x7E) return key;
    } else if (b == 'O') {
      // One more byte, whatever it is: it is the key's.
      in.get(false);
      return key;
    }
    if (b >= 0) in.give_back(std::string(1, static_cast<char>(b)));
    return key;
  }
  if (key < 0x20 || key == 0x7F) return key;
  if (trail_count(key, encoding) == 0) {
    // A letter with a combining accent typed after it.
    if (encoding == Encoding::utf8 && key < 0x80) read_joined(in, static_cast<char32_t>(key));
    return key;
  }
  std::string bytes;
  if (!read_character(in, key, encoding, bytes)) {
    in.give_back(bytes.substr(bytes.size() - 1));
    return key;
  }
  if (encoding == Encoding::utf8 &&
      static_cast<int>(bytes.size()) == 1 + trail_count(key, encoding)) {
    read_joined(in, decode_utf8(bytes));
  }
  return key;
}

}  // namespace mekuri
