#include "schedule/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/utf8.h"

namespace mekuri {

namespace {

constexpr char ctrl_z = 26;
constexpr std::size_t small_block = 4 * 1024;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

ssize_t read_some(int fd, char* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// Where the line at p ends (its line feed, or null before `end`), and the
// first comma among its first `longest_head` bytes (or null): one look at
// 64 bytes finds both for most lines, where two calls would cost more.
struct LineMarks {
  const char* line_feed;
  const char* comma;
};

#if defined(__SSE2__)
unsigned mask16(const char* q, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), _mm_set1_epi8(c))));
}
#endif

LineMarks find_marks(const char* p, const char* end) {
  const auto room = static_cast<std::size_t>(end - p);
  unsigned commas = 0;
  const char* nl = nullptr;
#if defined(__SSE2__)
  if (room >= 64) {
    commas = (mask16(p, ',') | mask16(p + 16, ',') << 16) & ((1u << longest_head) - 1);
    // Most lines end within 64 bytes: the branch on it is seldom wrong.
    const std::uint64_t feeds =
        static_cast<std::uint64_t>(mask16(p, '\n') | mask16(p + 16, '\n') << 16) |
        static_cast<std::uint64_t>(mask16(p + 32, '\n') | mask16(p + 48, '\n') << 16) << 32;
    if (feeds != 0) {
      nl = p + __builtin_ctzll(feeds);
    } else {
      // A line is seldom much longer: a few more looks before a call.
      const char* q = p + 64;
      for (; nl == nullptr && end - q >= 16 && q - p < 192; q += 16) {
        if (const unsigned m = mask16(q, '\n')) nl = q + __builtin_ctz(m);
      }
      if (nl == nullptr) nl = static_cast<const char*>(std::memchr(q, '\n', end - q));
    }
  } else
#endif
  {
    nl = static_cast<const char*>(std::memchr(p, '\n', room));
    const std::size_t head = std::min(room, longest_head);
    for (std::size_t i = 0; i < head; ++i) {
      if (p[i] == ',') commas |= 1u << i;
    }
  }
  // A comma counts only before the line's end.
  const std::size_t length = nl != nullptr ? static_cast<std::size_t>(nl - p) : room;
  if (length < 32) commas &= (1u << length) - 1;
  return {nl, commas != 0 ? p + __builtin_ctz(commas) : nullptr};
}

void append_without_cr(std::string& out, const char* from, const char* to) {
  for (;;) {
    const void* cr = std::memchr(from, '\r', static_cast<std::size_t>(to - from));
    const char* stop = cr != nullptr ? static_cast<const char*>(cr) : to;
    out.append(from, static_cast<std::size_t>(stop - from));
    if (stop == to) return;
    from = stop + 1;
  }
}

}  // namespace

std::unique_ptr<ScheduleFile> ScheduleFile::open(const std::string& path, int& error,
                                                 const char* charset, std::size_t block) {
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
  // Room for a byte order mark at least; a small file (the usual one) needs
  // no larger a block than itself, read at one go.
  std::size_t block_size = std::max(block, byte_order_mark.size());
  if (S_ISREG(st.st_mode) && block_size > small_block && st.st_size >= 0 &&
      static_cast<std::uint64_t>(st.st_size) < block_size - 1) {
    block_size = std::max(small_block, static_cast<std::size_t>(st.st_size) + 1);
  }
  std::unique_ptr<ScheduleFile> file(new ScheduleFile(fd, charset, block_size));
  // Past its end the block has room for the day filter's look at a field
  // (which starts at most one byte, a '#', after a line).
  file->block_.reset(new char[block_size + DayFilter::readable]);
  std::memset(file->block_.get() + block_size, 0, DayFilter::readable);
  // The first bytes are read now: a file that opens but cannot be read is
  // as good as none. Enough of them to see a byte order mark, however few a
  // pipe hands over at a time.
  std::size_t got = 0;
  while (got < byte_order_mark.size()) {
    ssize_t r = read_some(fd, file->block_.get() + got, block_size - got);
    if (r < 0) {
      error = errno;
      return nullptr;
    }
    if (r == 0) {
      file->at_end_ = got == 0;
      break;
    }
    got += static_cast<std::size_t>(r);
  }
  file->pending_ = got;
  return file;
}

ScheduleFile::~ScheduleFile() { close(); }

bool ScheduleFile::close() {
  if (fd_ < 0) return true;
  int r = ::close(fd_);
  fd_ = -1;
  return r == 0;
}

bool ScheduleFile::fill() {
  if (at_end_) return false;
  char* block = block_.get();
  std::size_t got = pending_;
  pending_ = 0;
  if (got == 0) {
    ssize_t r = read_some(fd_, block, block_size_);
    if (r <= 0) {
      at_end_ = true;
      return false;
    }
    got = static_cast<std::size_t>(r);
  }
  pos_ = 0;
  end_ = got;
  block_read_ = got;
  if (const void* z = std::memchr(block, ctrl_z, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(z) - block);
    at_end_ = true;
    at_ctrl_z_ = true;
  }
  if (at_start_) {
    at_start_ = false;
    if (std::string_view(block, end_).starts_with(byte_order_mark)) pos_ = byte_order_mark.size();
  }
  block_has_cr_ = std::memchr(block + pos_, '\r', end_ - pos_) != nullptr;
  // The encoding is decided on the file as its lines read it: without the
  // carriage returns, which may even stand inside a character.
  if (!validator_.failed()) {
    if (block_has_cr_) {
      scratch_.clear();
      append_without_cr(scratch_, block + pos_, block + end_);
      validator_.feed(scratch_);
    } else {
      validator_.feed(std::string_view(block + pos_, end_ - pos_));
    }
  }
  return true;
}

std::size_t ScheduleFile::scan(LineVisitor& visitor, const DayFilter* days) {
  std::size_t number = 0;
  // A line that a block boundary or a carriage return cuts is put together
  // here: its head first, then, if it is wanted, the rest.
  enum class Part { head, wanted, unwanted };
  Part state = Part::head;
  char head[longest_head];
  static_assert(sizeof head >= 1 + DayFilter::readable, "a head's date field is read whole");
  std::size_t head_length = 0;
  bool open_line = false;
  // Most lines of a large file end here, their bytes barely looked at.
  auto offer = [&](std::string_view line_head) __attribute__((always_inline)) {
    const bool ruled_out = days != nullptr && line_head[0] != '#' &&
                           !days->may_fall_on(line_head.substr(0, line_head.size() - 1));
    return !ruled_out && visitor.wants(line_head, number);
  };
  auto end_line = [&] {
    if (state == Part::wanted) visitor.take(line_, number);
    ++number;
    state = Part::head;
    head_length = 0;
    open_line = false;
  };
  while (fill()) {
    const char* p = block_.get() + pos_;
    const char* const end = block_.get() + end_;
    while (p < end) {
      const LineMarks marks = find_marks(p, end);
      const char* const nl = marks.line_feed;
      if (nl != nullptr && !open_line && !block_has_cr_) {
        // The usual case: the whole line stands in the block as it is.
        const std::string_view line(p, static_cast<std::size_t>(nl - p));
        if (marks.comma != nullptr) {
          const auto head_end = static_cast<std::size_t>(marks.comma - p) + 1;
          if (offer(line.substr(0, head_end))) visitor.take(line, number);
        }
        ++number;
        p = nl + 1;
        continue;
      }
      const char* const stop = nl != nullptr ? nl : end;
      open_line = true;
      const char* q = p;
      for (; state == Part::head && q < stop; ++q) {
        if (*q == '\r') continue;
        head[head_length++] = *q;
        if (*q == ',') {
          const std::string_view seen(head, head_length);
          state = offer(seen) ? Part::wanted : Part::unwanted;
          if (state == Part::wanted) line_.assign(seen);
        } else if (head_length == longest_head) {
          state = Part::unwanted;
        }
      }
      if (state == Part::wanted) append_without_cr(line_, q, stop);
      if (nl == nullptr) break;
      end_line();
      p = nl + 1;
    }
  }
  if (open_line) end_line();
  return number;
}

bool ScheduleFile::next_line(std::string_view& line) {
  bool open_line = false;
  line_.clear();
  joined_by_cr_ = false;
  bool cr_pending = false;  // a carriage return seen, not yet known to end the line
  for (;;) {
    if (pos_ < end_) {
      const char* start = block_.get() + pos_;
      const char* stop = block_.get() + end_;
      const auto* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
      if (nl != nullptr) stop = nl;
      pos_ = static_cast<std::size_t>(stop - block_.get()) + (nl != nullptr ? 1 : 0);
      line_ended_ = nl != nullptr;
      if (nl != nullptr && !open_line && !block_has_cr_) {
        line = std::string_view(start, static_cast<std::size_t>(stop - start));
        return true;
      }
      // Carriage returns before the line feed end the line; one with
      // something after it joins what stands on either side.
      for (const char* q = start; q < stop; ++q) {
        if (*q == '\r') {
          cr_pending = true;
        } else if (cr_pending) {
          joined_by_cr_ = true;
          cr_pending = false;
        }
      }
      append_without_cr(line_, start, stop);
      open_line = true;
      if (nl != nullptr) {
        line = line_;
        return true;
      }
    }
    if (!fill()) {
      if (!open_line) return false;
      line = line_;
      return true;
    }
  }
}

std::size_t ScheduleFile::lines_after_ctrl_z() {
  if (!at_ctrl_z_) return 0;
  std::size_t lines = 0;
  bool content = false;
  auto count = [&](const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = p[i];
      if (c == '\n') {
        lines += content ? 1 : 0;
        content = false;
      } else if (c != '\r' && c != ctrl_z) {
        content = true;
      }
    }
  };
  // The rest of the block the Ctrl-Z stood in, then the rest of the file.
  count(block_.get() + end_ + 1, block_read_ - end_ - 1);
  for (;;) {
    ssize_t r = read_some(fd_, block_.get(), block_size_);
    if (r <= 0) break;
    count(block_.get(), static_cast<std::size_t>(r));
  }
  return lines + (content ? 1 : 0);
}

bool ScheduleFile::is_utf8() const { return validator_.finish(); }

Cp932Decoder& ScheduleFile::decoder() {
  if (!decoder_) decoder_ = std::make_unique<Cp932Decoder>(charset_);
  return *decoder_;
}

bool ScheduleFile::cannot_decode() { return !is_utf8() && !decoder().ok(); }

std::string_view ScheduleFile::decoded_text(std::string_view raw) {
  if (is_utf8()) return raw;
  undecoded_.clear();
  decoder().decode(raw, undecoded_);
  return undecoded_;
}

std::string_view ScheduleFile::display_text(std::string_view raw) {
  const std::string_view text = decoded_text(raw);
  if (!has_controls(text)) return text;
  shown_.clear();
  append_visible(text, shown_);
  return shown_;
}

}  // namespace mekuri
