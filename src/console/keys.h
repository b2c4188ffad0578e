#pragma once
// What makes a key out of the bytes a terminal sends: an arrow or function
// key is several bytes, and answers one question, not several.

#include <functional>

namespace mekuri {

// Reads one key through `next`, which gives one byte (0..255) or -1. Called
// with true it waits for the byte; with false it gives only a byte that is
// already there or comes within a few milliseconds, since the bytes of one
// key arrive together. ESC '[' up to a final byte (0x40 to 0x7E) and ESC 'O'
// with one more byte are one key; its code is the first byte's (27). A byte
// read after an ESC that belongs to no such key is left in `unread` (else
// -1) for the next key.
int read_whole_key(const std::function<int(bool wait)>& next, int& unread);

}  // namespace mekuri
