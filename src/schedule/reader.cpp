#include "schedule/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/text.h"

namespace mekuri {

namespace {

constexpr std::size_t block_size = 64 * 1024;
constexpr char ctrl_z = 26;

ssize_t read_some(int fd, char* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// Copies a stream that cannot be rewound into an unnamed temporary file.
// Returns -1 with errno set when that fails.
int spool(int fd) {
  std::FILE* tmp = std::tmpfile();
  if (tmp == nullptr) return -1;
  int out = ::dup(fileno(tmp));
  std::fclose(tmp);
  if (out < 0) return -1;
  auto fail = [&] {
    int e = errno;
    ::close(out);
    errno = e;
    return -1;
  };
  std::vector<char> buf(block_size);
  for (;;) {
    ssize_t r = read_some(fd, buf.data(), buf.size());
    if (r < 0) return fail();
    if (r == 0) break;
    for (ssize_t done = 0; done < r;) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(r - done));
      if (w < 0 && errno == EINTR) continue;
      if (w == 0) errno = ENOSPC;
      if (w <= 0) return fail();
      done += w;
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<ScheduleFile> ScheduleFile::open(const std::string& path, int& error,
                                                 const char* charset) {
  error = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
  if (!S_ISREG(st.st_mode) || ::lseek(fd, 0, SEEK_SET) < 0) {
    int copy = spool(fd);
    error = errno;
    ::close(fd);
    if (copy < 0) return nullptr;
    error = 0;
    fd = copy;
  }
  std::unique_ptr<ScheduleFile> file(new ScheduleFile(fd));
  file->block_.resize(block_size);
  file->rewind();
  // A file that opens but cannot be read is as good as none.
  char probe;
  if (::pread(fd, &probe, 1, 0) < 0) {
    error = errno;
    return nullptr;
  }
  file->detect_encoding(charset);
  return file;
}

ScheduleFile::~ScheduleFile() { close(); }

bool ScheduleFile::close() {
  if (fd_ < 0) return true;
  int r = ::close(fd_);
  fd_ = -1;
  return r == 0;
}

void ScheduleFile::rewind() {
  ::lseek(fd_, 0, SEEK_SET);
  pos_ = end_ = 0;
  at_end_ = false;
  at_start_ = true;
  carry_.clear();
}

bool ScheduleFile::fill() {
  if (at_end_) return false;
  ssize_t r = read_some(fd_, block_.data(), block_.size());
  if (r <= 0) {
    at_end_ = true;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<std::size_t>(r);
  if (const void* z = std::memchr(block_.data(), ctrl_z, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(z) - block_.data());
    at_end_ = true;
  }
  block_has_cr_ = std::memchr(block_.data(), '\r', end_) != nullptr;
  if (at_start_) {
    at_start_ = false;
    if (end_ >= 3 && std::memcmp(block_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  }
  return true;
}

bool ScheduleFile::next_line(std::string_view& line) {
  carry_.clear();
  bool carried = false;
  bool has_cr = false;
  for (;;) {
    if (pos_ < end_) {
      const char* start = block_.data() + pos_;
      const void* nl = std::memchr(start, '\n', end_ - pos_);
      if (nl != nullptr) {
        std::size_t len = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
        pos_ += len + 1;
        has_cr |= block_has_cr_;
        if (carried) {
          carry_.append(start, len);
          line = carry_;
        } else {
          line = std::string_view(start, len);
        }
        break;
      }
      carry_.append(start, end_ - pos_);
      carried = true;
      has_cr |= block_has_cr_;
      pos_ = end_;
    }
    if (!fill()) {
      if (!carried || carry_.empty()) return false;
      line = carry_;
      break;
    }
  }
  if (has_cr && std::memchr(line.data(), '\r', line.size()) != nullptr) {
    scratch_.clear();
    for (char c : line) {
      if (c != '\r') scratch_ += c;
    }
    line = scratch_;
  }
  return true;
}

void ScheduleFile::detect_encoding(const char* charset) {
  Utf8Validator validator;
  while (!validator.failed() && fill()) {
    std::string_view block(block_.data() + pos_, end_ - pos_);
    // The lines lose their carriage returns before they are decoded, so the
    // decision leaves them out too: a CR may stand inside a character.
    if (block_has_cr_) {
      scratch_.clear();
      for (char c : block) {
        if (c != '\r') scratch_ += c;
      }
      block = scratch_;
    }
    validator.feed(block);
    pos_ = end_;
  }
  utf8_ = validator.finish();
  if (!utf8_) decoder_ = std::make_unique<Cp932Decoder>(charset);
  rewind();
}

std::string_view ScheduleFile::display_text(std::string_view raw) {
  if (utf8_ && !has_controls(raw)) return raw;
  std::string_view text = raw;
  if (!utf8_) {
    // `raw` may stand in scratch_ (a line that lost its carriage returns).
    undecoded_.clear();
    decoder_->decode(raw, undecoded_);
    if (!has_controls(undecoded_)) return undecoded_;
    text = undecoded_;
  }
  decoded_.clear();
  append_visible(text, decoded_);
  return decoded_;
}

}  // namespace mekuri
