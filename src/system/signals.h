#pragma once
// The signals that put the terminal back while a key is awaited in its raw
// mode: every one whose default ends the process (which then ends by it),
// the keyboard stop (the wait goes on, its prompt drawn again, once the
// program is continued), and the continue that redraws after any stop.

#include <termios.h>

#include <string_view>
#include <vector>

namespace mekuri {

// Every signal whose default action ends the process, and the one that
// stops it from the keyboard.
std::vector<int> restoring_signals();

// From now on the terminal `fd` is put back to `saved` by any of those
// signals, and to `raw` again after a stop, with `redraw` written; a signal
// ignored from the start stays ignored. `redraw` must outlive the wait.
void restore_on_signals(int fd, const termios& saved, const termios& raw, std::string_view redraw);

// The handlers as they were before.
void stop_restoring();

}  // namespace mekuri
