#include "system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

namespace {

// Opens without waiting: a named pipe would otherwise hold open() until a
// writer comes, which one found in a calendar folder never does. Gives the
// descriptor and its kind, or -1 with `error` set.
int open_at(int folder, const char* path, struct stat& st, int& error) {
  const int fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<ByteSource> SystemFiles::open(const std::string& path, int& error, OpenAs as) {
  error = 0;
  struct stat st {};
  const int fd = open_at(AT_FDCWD, path.c_str(), st, error);
  if (fd < 0) return nullptr;
  if (S_ISREG(st.st_mode)) return std::make_unique<FdSource>(fd, st.st_size);
  if (as == OpenAs::regular) {
    ::close(fd);
    error = not_regular_file;
    return nullptr;
  }
  // A pipe or a device named as the file: read as it comes, each read
  // waiting for what is still to come.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
    ::close(fd);
    return nullptr;
  }
  if (S_ISFIFO(st.st_mode)) {
    // With no writer yet a read would end at once; the writer is waited
    // for as `cat` waits for it. Its coming and going with nothing written
    // is the end of the file.
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
  }
  return std::make_unique<FdSource>(fd, -1);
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

// A file read ahead is at most this big; a bigger one is left to the
// caller's thread, so that the files waiting in the
// ring hold a few megabytes at most.
constexpr long long largest_ahead = 256 * 1024;

// One file opened by its name in the folder's descriptor, which spares the
// kernel a walk of the whole path for every file; anything but a regular
// file is refused. False, with nothing read, for a file bigger than `ahead`.
bool read_in_folder(int folder, const std::string& name, long long largest, FolderFile& file,
                    long long ahead = -1) {
  struct stat st {};
  const int fd = open_at(folder, name.c_str(), st, file.error);
  if (fd < 0) return true;
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    file.error = not_regular_file;
    return true;
  }
  if (ahead >= 0 && st.st_size > ahead) {
    ::close(fd);
    return false;
  }
  FdSource source(fd, st.st_size);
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

}  // namespace mekuri
