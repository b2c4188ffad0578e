#pragma once
// What makes a key out of the bytes a terminal sends: an arrow or function
// key is several bytes, and so is a character typed through an input
// method, or an emoji with what joins it, and each answers one question,
// not several.

#include <functional>
#include <string>

#include "console/encoding.h"

namespace mekuri {

// Reads one key through `next`, which gives one byte (0..255) or -1. Called
// with true it waits for the byte; with false it gives only a byte that is
// already there or comes within a few milliseconds, since the bytes of one
// key arrive together. One key is:
// - ESC '[' up to a final byte (0x40 to 0x7E), or ESC 'O' and one more byte
//   of any kind;
// - a character in the terminal's `encoding` (UTF-8, or Shift-JIS), and in
//   UTF-8 what joins it and has come with it: combining marks and variation
//   selectors, emoji modifiers and tags, the character after a zero-width
//   joiner, the second of a pair of regional indicators (a flag).
// Its code is the first byte's. Bytes read that belong to the next key are
// left in `unread`, which is read first.
int read_whole_key(const std::function<int(bool wait)>& next, std::string& unread,
                   Encoding encoding = Encoding::utf8);

// Whether `cp` is written together with the character before it, as part
// of one character on the screen (not counting what follows a joiner).
bool joins_previous(char32_t cp);

}  // namespace mekuri
