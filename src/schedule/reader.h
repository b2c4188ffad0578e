#pragma once
// Reads the schedule file once, as it comes, whether a file or a pipe:
// nothing is read twice, spooled or rewound. Lines are handed out as they
// are read; what a caller keeps is up to it, so memory follows what is
// shown, not the size of the file. The reader knows bytes (lines, block
// edges, carriage returns, Ctrl-Z, the encoding), nothing of date fields.

#include <concepts>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/encoding.h"
#include "console/files.h"
#include "console/utf8_check.h"

namespace mekuri {

// What one pass over the file hands a caller.
//
// wants(head, number): the head of line `number` (counted from 0), its
// bytes up to and including its first comma, for a line whose comma stands
// within ScheduleFile::head_room bytes; other lines are no entry and are
// never offered. From its second byte on, ScheduleFile::look_ahead bytes
// may be read (the rest of its line, or padding). Returns whether the whole
// line is wanted.
// take(line, number): a wanted line, whole.
template <typename V>
concept LineVisitor = requires(V v, std::string_view bytes, std::size_t number) {
  { v.wants(bytes, number) } -> std::same_as<bool>;
  v.take(bytes, number);
};

class ScheduleFile {
 public:
  // The most bytes a head may have, its comma included; a line whose first
  // comma stands further in is never offered.
  static constexpr std::size_t head_room = 24;
  // How many bytes may be read from a head's second byte on.
  static constexpr std::size_t look_ahead = 16;

  // The file that `source` reads, or nothing when its first bytes cannot
  // be read; `error` then holds the errno that says why. `charset` names
  // the conversion of Shift-JIS files; `block` is how much is read at a
  // time (small ones let the fuzzer cut lines everywhere).
  static std::unique_ptr<ScheduleFile> read_from(std::unique_ptr<ByteSource> source, int& error,
                                                 const char* charset = "CP932",
                                                 std::size_t block = 64 * 1024);
  // The same from bytes in memory.
  static std::unique_ptr<ScheduleFile> from_bytes(std::string bytes, std::size_t block = 64 * 1024,
                                                  const char* charset = "CP932");
  ~ScheduleFile();
  ScheduleFile(const ScheduleFile&) = delete;
  ScheduleFile& operator=(const ScheduleFile&) = delete;

  // Lines are read without their line feed and carriage returns, up to the
  // end of the file, a Ctrl-Z, or a read error; a byte order mark at the
  // start is dropped. Either one pass of scan(), or next_line() to the end.
  //
  // The whole pass, offering every line that may be an entry to `visitor`.
  // Returns the number of lines read.
  template <LineVisitor Visitor>
  std::size_t scan(Visitor& visitor);
  // The next line, whole; false at the end. Valid until the next call.
  // With a limit set, a longer line is read to its end but only its first
  // `limit` bytes are kept, and line_too_long() says so: memory stays
  // bounded on a line without end (/dev/zero).
  bool next_line(std::string_view& line);
  void limit_lines(std::size_t limit) { line_limit_ = limit; }
  // Between calls of next_line, for a caller that splits lines itself: the
  // whole lines that stand next in the block within `most` bytes, each with
  // its line feed and as it stands (`with_cr` says whether carriage returns
  // may be among them, which next_line would drop). Empty where no whole line
  // stands there; next_line then reads the one that goes on past the block.
  // These lines are as next_line would give them: none can be too long.
  std::string_view whole_lines(std::size_t most, bool& with_cr);
  bool line_too_long() const { return line_too_long_; }

  // Of the line next_line gave last: whether a carriage return inside it
  // (not at its end) joined what stood around it, and whether a line feed
  // ended it (or the end of the file, or a Ctrl-Z).
  bool joined_by_cr() const { return joined_by_cr_; }
  bool line_ended() const { return line_ended_; }
  // At the end: whether a Ctrl-Z ended the file, and then how many lines
  // with something on them stand after it, never read. Reads the rest of
  // the file to count them.
  bool ended_at_ctrl_z() const { return at_ctrl_z_; }
  std::size_t lines_after_ctrl_z();

  // Closes the file; false when the system reports a failure.
  bool close();
  // The file's whole size where it was known before reading (a regular
  // file), else -1 (a pipe, which cannot be read a second time).
  long long size() const { return source_->size(); }

  // Decided on the bytes read so far, which at the end of the pass are all
  // of the file: UTF-8 when they are valid UTF-8, Shift-JIS otherwise.
  bool is_utf8() const;
  // Bytes of the file as text to show: UTF-8, its control characters made
  // visible. Valid until the next call.
  std::string_view display_text(std::string_view raw);
  // The same text as UTF-8 with its controls as they stand, for formats
  // that escape them themselves (JSON).
  std::string_view decoded_text(std::string_view raw);
  // The same as decided on the bytes read so far, for a pass that writes as
  // it reads: UTF-8 until a byte that is no UTF-8 has been read. A file that
  // fits in one block is read whole at its first line, and so decided as at
  // its end.
  bool no_utf8_error_yet() const { return !validator_.failed(); }
  std::string_view decoded_so_far(std::string_view raw);
  // A Shift-JIS file on a system that cannot convert it: its non-ASCII bytes
  // are shown as U+FFFD.
  bool cannot_decode();
  // The conversion of Shift-JIS files, for a decoder of a caller's own.
  const char* charset() const { return charset_; }

 private:
  ScheduleFile(std::unique_ptr<ByteSource> source, const char* charset, std::size_t block)
      : source_(std::move(source)), charset_(charset), block_size_(block) {}
  // The next block of the file, with the start and the end dealt with and
  // its bytes fed to the encoding check; false at the end.
  bool fill();
  long read_block(char* to, std::size_t n);
  Cp932Decoder& decoder();

  // Where the line at p ends (its line feed, or null before `end`), and the
  // first comma among its first head_room bytes (or null): one look at 64
  // bytes finds both for most lines, where two calls would cost more.
  struct LineMarks {
    const char* line_feed;
    const char* comma;
  };
  static LineMarks find_marks(const char* p, const char* end);
  static void append_without_cr(std::string& out, const char* from, const char* to);

  std::unique_ptr<ByteSource> source_;
  const char* charset_;
  std::size_t block_size_;
  std::unique_ptr<char[]> block_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t pending_ = 0;  // bytes read ahead at the start, not yet handed out
  bool at_end_ = false;
  bool at_ctrl_z_ = false;
  std::size_t block_read_ = 0;  // bytes the last read put in the block
  bool joined_by_cr_ = false;
  bool line_ended_ = false;
  std::size_t line_limit_ = 0;  // 0: none
  bool line_too_long_ = false;
  bool at_start_ = true;
  bool block_has_cr_ = false;
  bool closed_ = false;
  Utf8Validator validator_;
  std::string line_;     // a line as it is put together
  std::string scratch_;  // a block without its carriage returns
  std::unique_ptr<Cp932Decoder> decoder_;
  std::string undecoded_;  // a Shift-JIS text as UTF-8, controls as they stand
  std::string shown_;
};

#if defined(__SSE2__)
namespace reader_detail {
inline unsigned mask16(const char* q, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), _mm_set1_epi8(c))));
}
}  // namespace reader_detail
#endif

inline ScheduleFile::LineMarks ScheduleFile::find_marks(const char* p, const char* end) {
  static_assert(head_room <= 32, "the comma is looked for in 32 bytes");
  const auto room = static_cast<std::size_t>(end - p);
  unsigned commas = 0;
  const char* nl = nullptr;
#if defined(__SSE2__)
  using reader_detail::mask16;
  if (room >= 64) {
    commas = (mask16(p, ',') | mask16(p + 16, ',') << 16) & ((1u << head_room) - 1);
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
    const std::size_t head = room < head_room ? room : head_room;
    for (std::size_t i = 0; i < head; ++i) {
      if (p[i] == ',') commas |= 1u << i;
    }
  }
  // A comma counts only before the line's end.
  const std::size_t length = nl != nullptr ? static_cast<std::size_t>(nl - p) : room;
  if (length < 32) commas &= (1u << length) - 1;
  return {nl, commas != 0 ? p + __builtin_ctz(commas) : nullptr};
}

template <LineVisitor Visitor>
std::size_t ScheduleFile::scan(Visitor& visitor) {
  std::size_t number = 0;
  // A line that a block boundary or a carriage return cuts is put together
  // here: its head first, then, if it is wanted, the rest.
  enum class Part { head, wanted, unwanted };
  Part state = Part::head;
  char head[head_room] = {};
  static_assert(sizeof head >= 1 + look_ahead, "a cut head is readable as a whole one is");
  std::size_t head_length = 0;
  bool open_line = false;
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
          if (visitor.wants(line.substr(0, head_end), number)) visitor.take(line, number);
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
          state = visitor.wants(seen, number) ? Part::wanted : Part::unwanted;
          if (state == Part::wanted) line_.assign(seen);
        } else if (head_length == head_room) {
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

}  // namespace mekuri
