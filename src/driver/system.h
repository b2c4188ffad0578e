#pragma once
// The real outside: standard output, the terminal's keys, the system clock,
// the program's path. Only the entry uses it.

#include <string>

#include "console/clock.h"
#include "console/console.h"
#include "console/files.h"

namespace mekuri {

class FdSink : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool write(std::string_view bytes) override;
  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
  std::size_t written_ = 0;
};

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

// An open file descriptor, read as it comes and closed at the end: a file,
// a pipe, a terminal.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd, long long size = -1) : fd_(fd), size_(size) {}
  ~FdSource() override { close(); }
  long read(char* to, std::size_t n, int& error) override;
  long long size() const override { return size_; }
  bool close() override;

 private:
  int fd_;
  long long size_;
};

// The system's files.
class SystemFiles : public FileSystem {
 public:
  std::unique_ptr<ByteSource> open(const std::string& path, int& error) override;
  bool exists(const std::string& path) override;
  bool is_folder(const std::string& path) override;
  // Writes a temporary file in the same folder and links it into place:
  // link() never replaces a file, so of two made at once one wins and the
  // other gets EEXIST, and no one sees a file half written.
  int create(const std::string& path, std::string_view content) override;
  int list_folder(const std::string& path, std::string& id,
                  std::vector<FolderEntry>& entries) override;
  // A few threads read the next files while the caller handles one.
  void read_folder_files(const std::string& folder, const std::vector<std::string>& names,
                         long long largest,
                         const std::function<void(std::size_t, FolderFile&)>& each) override;
};

// The system clock in the time zone of the environment.
class SystemClock : public Clock {
 public:
  ClockReading now() override;
  long utc_offset_at(const DayRecord& local) override;
};

// Runs `editor` on `path` as git and crontab do, `sh -c '$EDITOR "$@"'`: the
// editor's text is the user's own command, the path only ever an argument.
// Waits for it with SIGINT and SIGQUIT ignored, as system() does, and gives
// its exit status (127 when it could not be started).
int run_editor(const std::string& editor, const std::string& path);

// Whether a command of that name is found on $PATH.
bool command_on_path(const char* name);

// The zone database's name of the local time zone: $TZ's (a leading ':'
// dropped) when it is set, else what /etc/localtime links to; "" when
// neither names one.
std::string local_zone_name(const char* tz);

// /proc/self/exe, or argv[0] when that cannot be read.
std::string program_path(const char* argv0);

}  // namespace mekuri
