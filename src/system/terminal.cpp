/*
 * Reads single keys and the window size from the terminal. The first read picks the descriptor and
 * later reads reuse it. Each read saves the mode, switches to raw, gathers the key's bytes and
 * puts the mode back, with signal handlers covering the time between.
 */
#include "system/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "console/keys.h"
#include "system/signals.h"

namespace mekuri {

namespace {

// The rest of a key that sends several bytes arrives with its first byte.
constexpr int follow_ms = 30;

// Gives 0 to 255, or -1 on end of input, error or, when not waiting, 30 ms of silence.
int read_byte(int fd, bool wait) {
  if (!wait) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    int r;
    do {
      r = poll(&p, 1, follow_ms);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return -1;
  }
  unsigned char byte = 0;
  ssize_t r;
  do {
    r = ::read(fd, &byte, 1);
  } while (r < 0 && errno == EINTR);
  return r == 1 ? byte : -1;
}

}  // namespace

TerminalKeys::~TerminalKeys() {
  if (own_fd_) ::close(fd_);
}

int TerminalKeys::read_key(std::string_view redraw) {
  if (fd_ < 0) {
    fd_ = STDIN_FILENO;
    if (!isatty(STDIN_FILENO)) {
      int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
      if (tty >= 0) {
        fd_ = tty;
        own_fd_ = true;
      }
    }
  }
  bool switched = false;
  struct termios saved {};
  struct termios raw {};
  if (isatty(fd_) && tcgetattr(fd_, &saved) == 0) {
    raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    // Enter then arrives as carriage return (13), not newline (10).
    raw.c_iflag &= static_cast<tcflag_t>(~ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Installed before the mode changes, so a signal in between still finds the saved mode to
    // restore.
    restore_on_signals(fd_, saved, raw, redraw);
    // TCSANOW, not TCSAFLUSH: the rest of a multi-byte key must stay queued.
    switched = tcsetattr(fd_, TCSANOW, &raw) == 0;
    if (!switched) stop_restoring();
  }
  const int fd = fd_;
  int key = read_whole_key([fd](bool wait) { return read_byte(fd, wait); }, unread_, encoding_);
  if (switched) {
    // The mode goes back before the handlers do; in the other order a signal could end the program
    // in raw mode.
    tcsetattr(fd_, TCSANOW, &saved);
    stop_restoring();
  }
  return key;
}

ScreenSize TerminalKeys::screen_size() {
  for (const int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    struct winsize ws {};
    // A terminal may report 0 x 0, which counts as not knowing.
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      return {ws.ws_col, ws.ws_row};
    }
  }
  return {};
}

void TerminalKeys::sleep_seconds(int seconds) {
  struct timespec left {
    seconds, 0
  };
  // An interrupted sleep resumes with the time remaining, not the full length.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace mekuri
