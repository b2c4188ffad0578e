#include "driver/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "console/keys.h"

namespace mekuri {

namespace {
// Past this much output the reader of a pipe is likely to fall behind; the
// pipe's default 64 KiB then makes the two take turns, a wake-up for every
// few writes. A pipe of 1 MiB (what an unprivileged process may ask for
// by default) keeps both running. A one-screen digest never gets here.
constexpr std::size_t large_output = 64 * 1024;
constexpr int large_pipe = 1 << 20;
}  // namespace

bool FdSink::write(std::string_view bytes) {
  if (written_ < large_output && written_ + bytes.size() >= large_output) {
    struct stat st {};
    // Refused beyond the user's limit: the default pipe works as well, only slower.
    if (::fstat(fd_, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(fd_, F_SETPIPE_SZ, large_pipe);
  }
  written_ += bytes.size();
  while (!bytes.empty()) {
    ssize_t w = ::write(fd_, bytes.data(), bytes.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

namespace {

// What a signal handler needs to put the terminal back.
int g_tty_fd = -1;
struct termios g_saved;
struct termios g_raw;

constexpr int restoring_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr std::size_t signal_count = std::size(restoring_signals);
struct sigaction g_previous[signal_count];
bool g_installed[signal_count];

void on_signal(int sig) {
  int saved_errno = errno;
  tcsetattr(g_tty_fd, TCSANOW, &g_saved);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  sigaction(sig, &dfl, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // Only a stop returns here, once the user continues the program: wait for
  // the key again in the same mode.
  sigaction(sig, &mine, nullptr);
  tcsetattr(g_tty_fd, TCSANOW, &g_raw);
  errno = saved_errno;
}

void install_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < signal_count; ++i) {
    // A signal ignored from the start (nohup, trap '' HUP) stays ignored.
    g_installed[i] = sigaction(restoring_signals[i], nullptr, &g_previous[i]) == 0 &&
                     g_previous[i].sa_handler != SIG_IGN &&
                     sigaction(restoring_signals[i], &sa, nullptr) == 0;
  }
}

void remove_handlers() {
  for (std::size_t i = 0; i < signal_count; ++i) {
    if (g_installed[i]) sigaction(restoring_signals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
}

// The rest of a key that sends several bytes arrives with its first byte.
constexpr int follow_ms = 30;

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

long FdSource::read(char* to, std::size_t n, int& error) {
  for (;;) {
    const ssize_t r = ::read(fd_, to, n);
    if (r >= 0) return static_cast<long>(r);
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

bool FdSource::close() {
  if (fd_ < 0) return true;
  const int r = ::close(fd_);
  fd_ = -1;
  return r == 0;
}

std::unique_ptr<ByteSource> SystemFiles::open(const std::string& path, int& error) {
  error = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FdSource>(fd, S_ISREG(st.st_mode) ? st.st_size : -1);
}

int SystemFiles::list_folder(const std::string& path, std::string& id,
                             std::vector<FolderEntry>& entries) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  id = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  entries.clear();
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // The kind the folder lists, asked of the file system only for a link
    // (followed) or where it does not say.
    bool is_folder = e->d_type == DT_DIR;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat at {};
      is_folder = ::fstatat(::dirfd(dir), e->d_name, &at, 0) == 0 && S_ISDIR(at.st_mode);
    }
    entries.push_back({name, is_folder});
  }
  ::closedir(dir);
  return 0;
}

bool SystemFiles::exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

int SystemFiles::create(const std::string& path, std::string_view content) {
  // The folders on the way, each made only when missing.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int error = 0;
  for (std::string_view rest = content; !rest.empty();) {
    const ssize_t w = ::write(fd, rest.data(), rest.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error = w < 0 ? errno : EIO;
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(w));
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

TerminalKeys::~TerminalKeys() {
  if (own_fd_) ::close(fd_);
}

int TerminalKeys::read_key() {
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
  if (isatty(fd_) && tcgetattr(fd_, &g_saved) == 0) {
    g_raw = g_saved;
    g_raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    g_raw.c_iflag &= static_cast<tcflag_t>(~ICRNL);
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;
    g_tty_fd = fd_;
    install_handlers();
    // TCSANOW, not TCSAFLUSH: the rest of a multi-byte key must stay queued.
    switched = tcsetattr(fd_, TCSANOW, &g_raw) == 0;
    if (!switched) remove_handlers();
  }
  const int fd = fd_;
  int key = read_whole_key([fd](bool wait) { return read_byte(fd, wait); }, unread_);
  if (switched) {
    tcsetattr(fd_, TCSANOW, &g_saved);
    remove_handlers();
  }
  return key;
}

void TerminalKeys::sleep_seconds(int seconds) {
  struct timespec left {
    seconds, 0
  };
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

ClockReading SystemClock::now() {
  ClockReading r;
  r.seconds = std::time(nullptr);
  std::tm tm{};
  localtime_r(&r.seconds, &tm);
  r.local = from_tm(tm);
  return r;
}

int run_editor(const std::string& editor, const std::string& path) {
  const std::string script = editor + " \"$@\"";
  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  const pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    execl("/bin/sh", "sh", "-c", script.c_str(), "editor", path.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  pid_t waited = -1;
  if (pid > 0) {
    do {
      waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (waited < 0) return 127;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool command_on_path(const char* name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest = path;
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string candidate(rest.substr(0, colon));
    if (candidate.empty()) candidate.push_back('.');  // an empty entry is the current folder
    candidate += '/';
    candidate += name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

std::string local_zone_name(const char* tz) {
  std::string name;
  if (tz != nullptr) {
    name = tz[0] == ':' ? tz + 1 : tz;
  } else {
    char link[PATH_MAX];
    const ssize_t n = ::readlink("/etc/localtime", link, sizeof link - 1);
    if (n > 0) name.assign(link, static_cast<std::size_t>(n));
  }
  // A path into the zone database names the zone after "zoneinfo/".
  if (const std::size_t at = name.find("zoneinfo/"); at != std::string::npos) {
    name.erase(0, at + 9);
  }
  if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return {};
  return name;
}

std::string program_path(const char* argv0) {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return argv0 != nullptr ? argv0 : "mekuri";
    if (static_cast<std::size_t>(n) < buf.size())
      return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace mekuri
