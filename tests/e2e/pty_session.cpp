/*
 * Runs a program on a pseudo-terminal and plays its output into a libvterm screen, so that tests
 * can look at what a user would see. pump carries the data: it moves bytes from the master side
 * into both output_ and the emulator, and the waiting methods call it over and over until their
 * condition holds or time runs out. Rows that scroll off the top are kept in scrolled_, and rows()
 * puts them before the live screen. The exit status is collected once, with exited_ guarding
 * against a second wait.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include "console/utf8.h"

namespace mekuri::testing {

namespace {

std::string utf8_of(const uint32_t* chars) {
  std::string out;
  // The list of code points ends at a zero, or at the array's limit when the cell is full.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && chars[i] != 0; ++i) append_utf8(out, chars[i]);
  return out;
}

ScreenRow row_of(const VTermScreenCell* cells, int cols) {
  ScreenRow row;
  for (int c = 0; c < cols; ++c) {
    const VTermScreenCell& cell = cells[c];
    ScreenCell out;
    // The right half of a wide character holds (uint32_t)-1.
    if (cell.chars[0] == static_cast<uint32_t>(-1)) {
      // The cell stays in the row with empty text, so indexes still match columns while the joined
      // text shows the wide character once.
      out.text.clear();
    } else {
      out.text = cell.chars[0] == 0 ? " " : utf8_of(cell.chars);
    }
    out.reverse = cell.attrs.reverse != 0;
    // Only a palette colour is recorded; a default or RGB foreground leaves fg as ScreenCell sets
    // it.
    if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
      out.fg = cell.fg.indexed.idx;
    }
    row.push_back(out);
  }
  return row;
}

const VTermScreenCallbacks callbacks = [] {
  VTermScreenCallbacks cb{};
  // libvterm calls this with each line pushed off the top; user is the scrolled_ vector registered
  // in the constructor.
  cb.sb_pushline = [](int cols, const VTermScreenCell* cells, void* user) {
    static_cast<std::vector<ScreenRow>*>(user)->push_back(row_of(cells, cols));
    return 1;
  };
  return cb;
}();

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       int rows, int columns)
    : rows_(rows), columns_(columns) {
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(columns_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
  // Taken before the fork, so these are the modes from before the program could change them.
  tcgetattr(slave_, &initial_);

  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork");
  if (child_ == 0) {
    close(master_);
    // Starts a new session with the slave as controlling terminal and as standard input, output
    // and error.
    login_tty(slave_);
    // execve does not search PATH, so the first argument has to be a path to the program.
    execve(args[0], args.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would run
    // and flush a second time.
    _exit(127);
  }
  // The parent keeps the slave open, so the terminal's modes can still be
  // read after the program has gone.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &callbacks, &scrolled_);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  // Once the child has been waited for, its pid may belong to another process, so it must not be
  // signalled.
  if (!exited_ && child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (vt_ != nullptr) vterm_free(vt_);
  close(master_);
  close(slave_);
}

void PtySession::pump(int timeout_ms) {
  struct pollfd p {
    master_, POLLIN, 0
  };
  // Waits only for the first bytes; the loop then drains what is there, and the non-blocking
  // master ends it instead of hanging.
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buf[4096];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return;
    output_.append(buf, static_cast<size_t>(n));
    vterm_input_write(vt_, buf, static_cast<size_t>(n));
  }
}

struct termios PtySession::current_modes() const {
  struct termios t {};
  tcgetattr(slave_, &t);
  return t;
}

bool PtySession::wait_for_key_read(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    pump(10);
    // After a send, the program must have written something new before its modes count; otherwise
    // the raw mode left from before the keys would pass as a fresh read.
    if (output_at_send_ != std::string::npos && output_.size() <= output_at_send_) continue;
    struct termios t = current_modes();
    if ((t.c_lflag & (ICANON | ECHO)) == 0) {
      pump(20);
      output_at_send_ = std::string::npos;
      return true;
    }
  }
  return false;
}

void PtySession::send(const std::string& bytes) {
  // Takes in output already waiting, so that it is not mistaken for the answer to these bytes.
  pump(0);
  output_at_send_ = output_.size();
  if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("write to pty");
  }
}

void PtySession::resize(int rows, int columns) {
  pump(20);
  rows_ = rows;
  columns_ = columns;
  // The emulator is resized before the ioctl, whose size change signals the program to redraw;
  // that redraw then meets a screen of the new size.
  vterm_set_size(vt_, rows_, columns_);
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(columns_);
  ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::show(const std::string& bytes) {
  pump(20);
  // Goes to the emulator alone: the program does not see these bytes and output_ does not count
  // them.
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

bool PtySession::wait_for_line(int row, const std::string& text, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    pump(10);
    // screen_line strips trailing spaces, so a text that ends in one can never match.
    if (screen_line(row) == text) return true;
  }
  return false;
}

bool PtySession::wait_for_output(const std::string& text, int times, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Counts matches that do not overlap: "aa" is found twice in "aaaa".
  auto count = [&] {
    int n = 0;
    for (std::size_t at = output_.find(text); at != std::string::npos;
         at = output_.find(text, at + text.size())) {
      ++n;
    }
    return n;
  };
  while (std::chrono::steady_clock::now() < deadline) {
    pump(10);
    if (count() >= times) return true;
    if (!exited_ && waitpid(child_, &status_, WNOHANG) == child_) exited_ = true;
    if (exited_) {
      // The program's last output can still be waiting in the terminal after it has ended, so it
      // is read before the final count.
      pump(10);
      return count() >= times;
    }
  }
  return false;
}

bool PtySession::still_running_after(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!exited_ && std::chrono::steady_clock::now() < deadline) {
    // Reading on keeps the program from blocking on a full terminal buffer, which would look like
    // running.
    pump(10);
    if (waitpid(child_, &status_, WNOHANG) == child_) exited_ = true;
  }
  return !exited_;
}

int PtySession::unread_input() const {
  int n = 0;
  ioctl(slave_, FIONREAD, &n);
  return n;
}

int PtySession::wait_exit(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exited_ && std::chrono::steady_clock::now() < deadline) {
    pump(10);
    if (waitpid(child_, &status_, WNOHANG) == child_) exited_ = true;
  }
  pump(50);
  if (!exited_) throw std::runtime_error("the program did not end");
  // This is the raw wait status, not the exit code: an exit with 127 comes back as 32512.
  return status_;
}

ScreenRow PtySession::read_row(int row) {
  std::vector<VTermScreenCell> cells(static_cast<std::size_t>(columns_));
  for (int c = 0; c < columns_; ++c) {
    vterm_screen_get_cell(screen_, VTermPos{row, c}, &cells[static_cast<size_t>(c)]);
  }
  return row_of(cells.data(), columns_);
}

std::vector<ScreenRow> PtySession::rows() {
  std::vector<ScreenRow> all = scrolled_;
  for (int r = 0; r < rows_; ++r) all.push_back(read_row(r));
  return all;
}

std::string PtySession::text_of(const ScreenRow& row) {
  std::string s;
  for (const auto& cell : row) s += cell.text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string PtySession::screen_line(int row) { return text_of(read_row(row)); }

}  // namespace mekuri::testing
