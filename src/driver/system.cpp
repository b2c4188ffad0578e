#include "driver/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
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

// What a signal handler needs to put the terminal back, and to draw the
// prompt again after a stop.
int g_tty_fd = -1;
struct termios g_saved;
struct termios g_raw;
const char* g_redraw = nullptr;
std::size_t g_redraw_size = 0;

// Every signal whose default action ends the process, and the one that
// stops it from the keyboard.
std::vector<int> restoring_signals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,  SIGTSTP};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

struct sigaction g_previous[NSIG];
bool g_installed[NSIG];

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

// Continued after a stop (Ctrl-Z and fg, or SIGSTOP and SIGCONT): the
// shell has had the terminal and written to it meanwhile.
void on_continue(int) {
  int saved_errno = errno;
  tcsetattr(g_tty_fd, TCSANOW, &g_raw);
  for (std::size_t done = 0; done < g_redraw_size;) {
    const ssize_t w = ::write(STDOUT_FILENO, g_redraw + done, g_redraw_size - done);
    if (w <= 0 && errno != EINTR) break;
    if (w > 0) done += static_cast<std::size_t>(w);
  }
  errno = saved_errno;
}

void install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // A signal ignored from the start (nohup, trap '' HUP) stays ignored.
  g_installed[sig] = sigaction(sig, nullptr, &g_previous[sig]) == 0 &&
                     g_previous[sig].sa_handler != SIG_IGN && sigaction(sig, &sa, nullptr) == 0;
}

void install_handlers() {
  static const std::vector<int> signals = restoring_signals();
  for (int sig : signals) install(sig, on_signal);
  install(SIGCONT, on_continue);
}

void remove_handlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (g_installed[sig]) sigaction(sig, &g_previous[sig], nullptr);
    g_installed[sig] = false;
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

namespace {

// A file read ahead is at most this big; a bigger one, or one of unknown
// size, is left to the caller's thread, so that the files waiting in the
// ring hold a few megabytes at most.
constexpr long long largest_ahead = 256 * 1024;

// One file opened by its name in the folder's descriptor, which spares the
// kernel a walk of the whole path for every file. False, with nothing read,
// for a file bigger than `ahead` or of unknown size.
bool read_in_folder(int folder, const std::string& name, long long largest, FolderFile& file,
                    long long ahead = -1) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    file.error = errno;
    return true;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    file.error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return true;
  }
  if (ahead >= 0 && (!S_ISREG(st.st_mode) || st.st_size > ahead)) {
    ::close(fd);
    return false;
  }
  FdSource source(fd, S_ISREG(st.st_mode) ? st.st_size : -1);
  read_whole(source, largest, file);
  return true;
}

// The processors this process may run on (taskset, a cpuset), not all the
// machine has.
std::size_t usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<std::size_t>(std::max(CPU_COUNT(&set), 1));
}

// Files read ahead by a few threads into a ring of slots and handed over in
// order: the bytes of the files that wait are held, never those of a whole
// folder.
class ReadAhead {
 public:
  static constexpr std::size_t window = 64;

  ReadAhead(int folder, const std::vector<std::string>& names, long long largest)
      : folder_(folder),
        names_(names),
        largest_(largest),
        slots_(window),
        deferred_(window),
        filled_(window, none) {}

  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    space_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // False when not one thread could be started.
  bool start(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    return !threads_.empty();
  }

  void hand_over(const std::function<void(std::size_t, FolderFile&)>& each) {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      FolderFile file;
      bool deferred = false;
      bool wake = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The file is usually a few microseconds away, and a thread put to
        // sleep on an idle machine takes far longer to be woken (its
        // processor has gone to sleep too): both sides yield a while first.
        for (int spins = 0; spins < 2000 && filled_[i % window] != i; ++spins) {
          lock.unlock();
          std::this_thread::yield();
          lock.lock();
        }
        if (filled_[i % window] != i) {
          waiting_ = true;
          ready_.wait(lock, [&] { return filled_[i % window] == i; });
          waiting_ = false;
        }
        file = std::move(slots_[i % window]);
        deferred = deferred_[i % window];
        filled_[i % window] = none;
        handed_ = i + 1;
        // A thread that waits for room is woken, one at a time, once half
        // the ring is free, not for every file: waking one costs more than
        // reading a file.
        wake = sleepers_ > 0 && handed_ + window >= next_ + window / 2;
      }
      if (wake) space_.notify_one();
      if (deferred) read_in_folder(folder_, names_[i], largest_, file);
      each(i, file);
    }
  }

 private:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  static constexpr std::size_t turn = 8;  // the files a thread takes at once

  void work() {
    for (;;) {
      std::size_t first = 0;
      std::size_t end = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        for (int spins = 0;
             spins < 2000 && !stop_ && next_ < names_.size() && next_ + turn > handed_ + window;
             ++spins) {
          lock.unlock();
          std::this_thread::yield();
          lock.lock();
        }
        while (!stop_ && next_ < names_.size() && next_ + turn > handed_ + window) {
          ++sleepers_;
          space_.wait(lock);
          --sleepers_;
        }
        if (stop_ || next_ >= names_.size()) return;
        first = next_;
        end = std::min(names_.size(), next_ + turn);
        next_ = end;
      }
      for (std::size_t i = first; i < end; ++i) {
        FolderFile file;
        const bool read = read_in_folder(folder_, names_[i], largest_, file, largest_ahead);
        bool wake = false;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          slots_[i % window] = std::move(file);
          deferred_[i % window] = !read;
          filled_[i % window] = i;
          wake = waiting_;
        }
        if (wake) ready_.notify_one();
      }
    }
  }

  int folder_;
  const std::vector<std::string>& names_;
  long long largest_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a slot was filled
  std::condition_variable space_;  // a slot was handed over
  std::vector<FolderFile> slots_;
  std::vector<char> deferred_;       // left to the caller's thread
  std::vector<std::size_t> filled_;  // the index each slot holds
  std::size_t next_ = 0;             // the next file to read
  std::size_t handed_ = 0;           // the files handed over
  std::size_t sleepers_ = 0;         // threads that wait for room
  bool waiting_ = false;             // the caller waits for a file
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

void SystemFiles::read_folder_files(const std::string& folder,
                                    const std::vector<std::string>& names, long long largest,
                                    const std::function<void(std::size_t, FolderFile&)>& each) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    for (std::size_t i = 0; i < names.size(); ++i) {
      FolderFile file;
      file.error = error;
      each(i, file);
    }
    return;
  }
  // Closed after the threads that read in it have ended.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // The caller's thread handles each file as it comes while a few more
  // read the next ones (most of a small file's time is the kernel's). Two
  // readers still gain on two processors; past three they only contend. A
  // thread costs more to start than a few small files take to read.
  const std::size_t processors = usable_processors();
  const std::size_t threads =
      processors < 2 ? 0 : std::min({processors, std::size_t{3}, names.size() / 16});
  bool handed = false;
  if (threads > 0) {
    ReadAhead ahead(fd, names, largest);
    if (ahead.start(threads)) {
      ahead.hand_over(each);
      handed = true;
    }
  }
  if (!handed) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      FolderFile file;
      read_in_folder(fd, names[i], largest, file);
      each(i, file);
    }
  }
}

bool SystemFiles::exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool SystemFiles::is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int SystemFiles::create(const std::string& path, std::string_view content) {
  // The folders on the way, each made only when missing.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  const std::size_t slash = path.rfind('/');
  std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                     ".mekuri-new-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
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
  if (error == 0 && ::link(temp.c_str(), path.c_str()) != 0) error = errno;
  ::unlink(temp.c_str());
  return error;
}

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
  if (isatty(fd_) && tcgetattr(fd_, &g_saved) == 0) {
    g_raw = g_saved;
    g_raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    g_raw.c_iflag &= static_cast<tcflag_t>(~ICRNL);
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;
    g_tty_fd = fd_;
    g_redraw = redraw.data();
    g_redraw_size = redraw.size();
    install_handlers();
    // TCSANOW, not TCSAFLUSH: the rest of a multi-byte key must stay queued.
    switched = tcsetattr(fd_, TCSANOW, &g_raw) == 0;
    if (!switched) remove_handlers();
  }
  const int fd = fd_;
  int key = read_whole_key([fd](bool wait) { return read_byte(fd, wait); }, unread_, encoding_);
  if (switched) {
    tcsetattr(fd_, TCSANOW, &g_saved);
    remove_handlers();
    g_redraw_size = 0;
  }
  return key;
}

ScreenSize TerminalKeys::screen_size() {
  for (const int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    struct winsize ws {};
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
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

ClockReading SystemClock::now() {
  ClockReading r;
  r.seconds = std::time(nullptr);
  std::tm tm{};
  localtime_r(&r.seconds, &tm);
  r.local = from_tm(tm);
  r.utc_offset = tm.tm_gmtoff;
  return r;
}

long SystemClock::utc_offset_of(long long seconds) const {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  return localtime_r(&t, &tm) != nullptr ? tm.tm_gmtoff : 0;
}

std::string SystemClock::name() const { return local_zone_name(std::getenv("TZ")); }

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
