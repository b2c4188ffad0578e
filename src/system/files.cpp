#include "system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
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

// The kind of an opened file; a folder, which opens but is no file, is
// closed and refused.
int checked(int fd, struct stat& st, int& error) {
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

// Opens without waiting: a named pipe would otherwise hold open() until a
// writer comes, which one found in a calendar folder never does. Gives the
// descriptor and its kind, or -1 with `error` set.
int open_at(int folder, const char* path, struct stat& st, int& error) {
  const int fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  return checked(fd, st, error);
}

// Whether the files of a folder are opened without the time they were last
// read being set: the first run of a day would otherwise write every
// inode of a calendar folder (relatime sets it once a day), which took
// longer than reading the files. The system allows it only for the
// owner's files; once refused, it is not asked again.
std::atomic<bool> leave_access_time{true};

int open_in_folder(int folder, const char* name, struct stat& st, int& error) {
  if (leave_access_time.load(std::memory_order_relaxed)) {
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME);
    if (fd >= 0) return checked(fd, st, error);
    if (errno != EPERM) {
      error = errno;
      return -1;
    }
    leave_access_time.store(false, std::memory_order_relaxed);
  }
  return open_at(folder, name, st, error);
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
  const int fd = open_in_folder(folder, name.c_str(), st, file.error);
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

// The readers wanted for a folder of `files` files: none on one processor,
// and none for a few files, which a thread costs more to start than to
// read. Two readers still gain on two processors; each in its own table of
// descriptors, they gain up to some six, then only contend.
std::size_t readers_for(std::size_t files) {
  const std::size_t processors = usable_processors();
  if (processors < 2 || files > UINT32_MAX) return 0;
  return std::min({processors, std::size_t{6}, files / 16});
}

}  // namespace

// One folder's files read ahead into a ring of slots and handed over in
// order: the bytes of the files that wait are held, never those of a whole
// folder. A file is read by whoever takes it first, the caller too: a
// caller that has caught up reads the file it needs, or while that one is
// being read the next one nobody has taken, and sleeps only when there is
// none. Nobody yields the processor in a loop: on a busy machine that hands
// it to another program for a slice.
class SystemFiles::ReadAhead {
 public:
  static constexpr std::uint32_t window = 128;

  ReadAhead(const std::string& path, int folder, const std::vector<std::string>& names,
            long long largest, const EachFile& look, const FileSystem::Help& help)
      : path_(path),
        folder_(folder),
        names_(names),
        count_(static_cast<std::uint32_t>(names.size())),
        largest_(largest),
        look_(look),
        help_(help),
        slots_(window),
        deferred_(window),
        filled_(window) {
    struct stat st {};
    if (::fstat(folder, &st) == 0) {
      device_ = st.st_dev;
      inode_ = st.st_ino;
    }
  }

  // The readers leave: one that waits for room wakes, sees the end and goes.
  void end() {
    stop_.store(true);
    handed_.fetch_add(window);
    handed_.notify_all();
  }

  void hand_over(const EachFile& each) {
    for (std::uint32_t i = 0; i < count_; ++i) {
      FolderFile file;
      std::atomic<std::uint32_t>& filled = filled_[i % window];
      bool own = false;
      while (filled.load(std::memory_order_acquire) != i + 1) {
        std::uint32_t nobody = i;
        if (next_.compare_exchange_strong(nobody, i + 1)) {
          read_in_folder(folder_, names_[i], largest_, file);
          if (look_) look_(i, file);
          own = true;
          break;
        }
        // A reader is reading it.
        if (!read_next(folder_)) {
          const std::uint32_t at = filled.load(std::memory_order_acquire);
          if (at != i + 1) filled.wait(at, std::memory_order_acquire);
        }
      }
      if (!own) {
        file = std::move(slots_[i % window]);
        if (deferred_[i % window]) {
          read_in_folder(folder_, names_[i], largest_, file);
          if (look_) look_(i, file);
        }
      }
      handed_.store(i + 1, std::memory_order_release);
      // Readers that wait for room are woken once a quarter of the ring is
      // free, not for every file: waking one costs more than reading a file.
      if ((i + 1) % (window / 4) == 0) handed_.notify_all();
      each(i, file);
    }
  }

  // A reader's part. Its table of descriptors is its own, which the
  // caller's folder was opened after: it opens the folder by its path,
  // and takes no part should that be another folder by now.
  void work() {
    const int folder = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    struct stat st {};
    if (::fstat(folder, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) {
      while (!stop_.load(std::memory_order_relaxed)) {
        if (help_ && help_(false)) continue;
        const std::uint32_t handed = handed_.load(std::memory_order_acquire);
        if (read_next(folder)) continue;
        if (next_.load() >= count_) break;
        handed_.wait(handed, std::memory_order_acquire);  // for room
      }
    }
    ::close(folder);
    if (help_) {
      while (help_(true)) {
      }
    }
  }

 private:
  // Takes the next file nobody has taken, when the ring has room for it,
  // and reads it into its slot; false when there is none to take.
  bool read_next(int folder) {
    std::uint32_t i = next_.load();
    do {
      if (i >= count_ || i >= handed_.load(std::memory_order_acquire) + window) return false;
    } while (!next_.compare_exchange_weak(i, i + 1));
    FolderFile file;
    const bool read = read_in_folder(folder, names_[i], largest_, file, largest_ahead);
    if (read && look_) look_(i, file);
    deferred_[i % window] = !read;
    slots_[i % window] = std::move(file);
    filled_[i % window].store(i + 1, std::memory_order_release);
    filled_[i % window].notify_one();
    return true;
  }

  const std::string& path_;
  int folder_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  const std::vector<std::string>& names_;
  std::uint32_t count_;
  long long largest_;
  const EachFile& look_;
  const FileSystem::Help& help_;
  std::vector<FolderFile> slots_;
  std::vector<char> deferred_;  // left to the caller's thread
  // The index + 1 of the file each slot holds, once it is read.
  std::vector<std::atomic<std::uint32_t>> filled_;
  std::atomic<std::uint32_t> next_{0};    // the next file nobody has taken
  std::atomic<std::uint32_t> handed_{0};  // the files handed over
  std::atomic<bool> stop_{false};
};

// The readers, started once and kept for every folder of the run: they
// sleep between folders.
class SystemFiles::Readers {
 public:
  // False when not one thread could be started.
  bool start(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      try {
        threads_.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    return !threads_.empty();
  }

  ~Readers() {
    stop_.store(true);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Every reader takes part in `job` while the caller hands its files
  // over; back once all have left it.
  void run(ReadAhead& job, const EachFile& each) {
    job_ = &job;
    busy_.store(static_cast<std::uint32_t>(threads_.size()));
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    // Left, even when handing over throws: the job lives on this frame.
    struct Leave {
      Readers& readers;
      ReadAhead& job;
      ~Leave() {
        job.end();
        for (std::uint32_t busy; (busy = readers.busy_.load(std::memory_order_acquire)) != 0;) {
          readers.busy_.wait(busy, std::memory_order_acquire);
        }
        readers.job_ = nullptr;
      }
    } leave{*this, job};
    job.hand_over(each);
  }

 private:
  // Each reader takes a table of descriptors of its own: files opened and
  // closed by several threads in one table contend for its lock, and each
  // open in the folder's descriptor for that descriptor's count of users.
  // Where the system refuses, the shared one serves.
  void serve() {
    ::unshare(CLONE_FILES);
    std::uint32_t seen = 0;
    for (;;) {
      generation_.wait(seen, std::memory_order_acquire);
      seen = generation_.load(std::memory_order_acquire);
      if (stop_.load()) return;
      job_->work();
      if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_all();
    }
  }

  std::vector<std::thread> threads_;
  ReadAhead* job_ = nullptr;  // written before the generation that runs it
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<std::uint32_t> busy_{0};  // readers still in the job
  std::atomic<bool> stop_{false};
};

SystemFiles::SystemFiles() = default;
SystemFiles::~SystemFiles() = default;

void SystemFiles::ready_folder_readers() {
  if (readers_) return;
  // As many as a big folder gets: how big it is, nobody knows yet.
  const std::size_t count = readers_for(UINT32_MAX);
  auto readers = std::make_unique<Readers>();
  if (count > 0 && readers->start(count)) readers_ = std::move(readers);
}

void SystemFiles::read_folder_files(const std::string& folder,
                                    const std::vector<std::string>& names, long long largest,
                                    const EachFile& look, const EachFile& each,
                                    const FileSystem::Help& help) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    for (std::size_t i = 0; i < names.size(); ++i) {
      FolderFile file;
      file.error = error;
      if (look) look(i, file);
      each(i, file);
    }
    return;
  }
  // Closed after the threads that read in it have left.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // The caller's thread handles each file as it comes while a few more
  // read and look at the next ones (most of a small file's time is the
  // kernel's).
  if (const std::size_t count = readers_ ? 0 : readers_for(names.size()); count > 0) {
    auto readers = std::make_unique<Readers>();
    if (readers->start(count)) readers_ = std::move(readers);
  }
  if (readers_ && names.size() >= 16 && names.size() <= UINT32_MAX) {
    ReadAhead ahead(folder, fd, names, largest, look, help);
    readers_->run(ahead, each);
    return;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    FolderFile file;
    read_in_folder(fd, names[i], largest, file);
    if (look) look(i, file);
    each(i, file);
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
