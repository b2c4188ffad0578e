#include "console/keys.h"

namespace mekuri {

namespace {
constexpr int escape = 0x1B;
}

int read_whole_key(const std::function<int(bool wait)>& next, int& unread) {
  int key = unread;
  unread = -1;
  if (key < 0) key = next(true);
  if (key != escape) return key;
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
  unread = b;
  return key;
}

}  // namespace mekuri
