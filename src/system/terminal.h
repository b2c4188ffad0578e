#pragma once
// The terminal: its keys, read in its raw mode, and its window's size.

#include "console/console.h"
#include "console/encoding.h"

namespace mekuri {

// Reads keys from the terminal the way pagers do: standard input when it is
// a terminal, else /dev/tty, else standard input as it is. The terminal is
// switched to non-canonical, no-echo mode for each read only and is put back
// however the read ends: by any signal that ends the program (which then
// ends by that signal) or stops it (and the wait goes on, its prompt drawn
// again, once the program is continued). A key of several bytes (an arrow,
// a character in the terminal's `encoding`) is read whole.
class TerminalKeys : public KeySource {
 public:
  explicit TerminalKeys(Encoding encoding = Encoding::utf8) : encoding_(encoding) {}
  ~TerminalKeys() override;
  int read_key(std::string_view redraw) override;
  void sleep_seconds(int seconds) override;
  // The window of standard output (or input); 80 x 24 when neither tells.
  ScreenSize screen_size() override;

 private:
  Encoding encoding_;
  int fd_ = -1;
  bool own_fd_ = false;
  std::string unread_;  // read with one key, the next key's
};

}  // namespace mekuri
