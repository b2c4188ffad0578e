#pragma once
// Runs the built program on a pseudo-terminal (80 x 24 unless told) and
// feeds what it writes into a terminal emulator, so tests read the screen
// as a user sees it.

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace mekuri::testing {

struct ScreenCell {
  std::string text;  // UTF-8; empty for the right half of a wide character
  bool reverse = false;
  int fg = -1;  // palette index, -1 for the default colour
};

using ScreenRow = std::vector<ScreenCell>;

class PtySession {
 public:
  // `argv[0]` is the program; `env` is the whole environment.
  PtySession(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             int rows = 24, int columns = 80);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Waits until the program has switched the terminal to read a key (so a
  // key sent now arrives as the program will read it). After a send, that
  // is a read begun since: the program has written something after taking
  // the key (it erases the prompt once the terminal is back as it was), so
  // a machine too busy to let it take the key yet is not mistaken for a
  // program already waiting for the next one. False on time-out.
  bool wait_for_key_read(int timeout_ms = 5000);
  void send(const std::string& bytes);
  // The window changes size, as a user drags it: the program gets SIGWINCH.
  void resize(int rows, int columns);
  // Bytes drawn on the screen as if someone else (the shell) wrote them.
  void show(const std::string& bytes);
  // Waits until the visible row (0-based) reads `text`. False on time-out.
  bool wait_for_line(int row, const std::string& text, int timeout_ms = 5000);
  // Waits until the program has written `text` `times` times in all (or
  // has ended). False on time-out or when it ended short of that.
  bool wait_for_output(const std::string& text, int times, int timeout_ms = 5000);
  // Waits for the program to end; its wait status.
  int wait_exit(int timeout_ms = 10000);
  // Whether the program is still running after `ms` milliseconds more.
  bool still_running_after(int ms);
  pid_t pid() const { return child_; }
  // Bytes typed that nobody has read: what the shell would get next.
  int unread_input() const;

  // Every row written so far, scrolled-off ones first.
  std::vector<ScreenRow> rows();
  static std::string text_of(const ScreenRow& row);
  // Text of the visible screen row (0-based), trailing blanks dropped.
  std::string screen_line(int row);
  int screen_rows() const { return rows_; }
  // The terminal settings the program found when it started.
  const struct termios& initial_modes() const { return initial_; }
  struct termios current_modes() const;

 private:
  void pump(int timeout_ms);
  ScreenRow read_row(int row);

  int rows_;
  int columns_;
  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  int status_ = 0;
  bool exited_ = false;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::vector<ScreenRow> scrolled_;
  std::string output_;  // every byte the program wrote
  // What it had written when a key was last sent; npos when none is pending.
  std::size_t output_at_send_ = std::string::npos;
  struct termios initial_ {};
};

}  // namespace mekuri::testing
