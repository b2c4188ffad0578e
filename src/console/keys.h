#pragma once
// What makes a key out of the bytes a terminal sends: an arrow or function
// key is several bytes, and so is a character typed through an input
// method, and each answers one question, not several.

#include <functional>

#include "console/encoding.h"

namespace mekuri {

// Reads one key through `next`, which gives one byte (0..255) or -1. Called
// with true it waits for the byte; with false it gives only a byte that is
// already there or comes within a few milliseconds, since the bytes of one
// key arrive together. ESC '[' up to a final byte (0x40 to 0x7E) and ESC 'O'
// with one more byte are one key; so is a multi-byte character in the
// terminal's `encoding` (UTF-8, or Shift-JIS). Its code is the first byte's.
// A byte read that belongs to no such key is left in `unread` (else -1) for
// the next key.
int read_whole_key(const std::function<int(bool wait)>& next, int& unread,
                   Encoding encoding = Encoding::utf8);

}  // namespace mekuri
