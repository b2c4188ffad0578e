/*
 * Groups terminal bytes into keys: the first byte decides how many more to take without waiting,
 * and one that does not fit is handed back through `unread` for the next call.
 */
#include "console/keys.h"

namespace mekuri {

namespace {

constexpr int escape = 0x1B;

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

}  // namespace

int read_whole_key(const std::function<int(bool wait)>& next, int& unread, Encoding encoding) {
  int key = unread;
  unread = -1;
  if (key < 0) key = next(true);
  if (key < 0) return key;
  if (key != escape) {
    for (int left = trail_count(key, encoding); left > 0; --left) {
      const int b = next(false);
      if (b < 0) break;
      if (!is_trail(b, encoding)) {
        unread = b;
        break;
      }
    }
    return key;
  }
  int b = next(false);
  if (b == '[') {
    // Parameter and intermediate bytes, then the final byte.
    do {
      b = next(false);
    } while (b >= 0x20 && b <= 0x3F);
    if (b >= 0x40 && b <= 0x7E) return key;
  } else if (b == 'O') {
    b = next(false);
    if (b >= 0x20 && b <= 0x7E) return key;
  }
  // Escape alone leaves -1 here; Escape and then 'a' leaves 'a' as the next key.
  unread = b;
  return key;
}

}  // namespace mekuri
