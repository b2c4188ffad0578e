#pragma once
// Reads the schedule file once, as it comes, whether a file or a pipe:
// nothing is read twice, spooled or rewound. Lines are handed out as they
// are read; what a caller keeps is up to it, so memory follows what is
// shown, not the size of the file.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "console/encoding.h"
#include "console/utf8_check.h"
#include "schedule/entry.h"

namespace mekuri {

// A line can be an entry only when a comma stands within its first bytes:
// the longest date field, a '#' before it and the comma itself.
inline constexpr std::size_t longest_head = 24;

// What one pass over the file hands a caller.
class LineVisitor {
 public:
  virtual ~LineVisitor() = default;
  // The head of line `number` (counted from 0): its bytes up to and
  // including its first comma, for a line whose comma stands within
  // `longest_head` bytes; other lines are no entry and are never offered.
  // From its second byte on, DayFilter::readable bytes may be read (the rest
  // of its line, or padding), so that its date field, '#' or not, can be
  // looked at whole. Returns whether the whole line is wanted.
  virtual bool wants(std::string_view head, std::size_t number) = 0;
  // A wanted line, whole.
  virtual void take(std::string_view line, std::size_t number) = 0;
};

class ScheduleFile {
 public:
  // Nothing when the path cannot be opened and read (a directory included);
  // `error` then holds the errno that says why. `charset` names the
  // conversion of Shift-JIS files; `block` is how much is read at a time
  // (small ones let the fuzzer cut lines everywhere).
  static std::unique_ptr<ScheduleFile> open(const std::string& path, int& error,
                                            const char* charset = "CP932",
                                            std::size_t block = 64 * 1024);
  static std::unique_ptr<ScheduleFile> open(const std::string& path) {
    int error = 0;
    return open(path, error);
  }
  ~ScheduleFile();
  ScheduleFile(const ScheduleFile&) = delete;
  ScheduleFile& operator=(const ScheduleFile&) = delete;

  // Lines are read without their line feed and carriage returns, up to the
  // end of the file, a Ctrl-Z, or a read error; a byte order mark at the
  // start is dropped. Either one pass of scan(), or next_line() to the end.
  //
  // The whole pass, offering every line to `visitor`. With `days`, a line
  // that is not marked important and that the filter rules out is not even
  // offered. Returns the number of lines read.
  std::size_t scan(LineVisitor& visitor, const DayFilter* days = nullptr);
  // The next line, whole; false at the end. Valid until the next call.
  bool next_line(std::string_view& line);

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

  // Decided on the bytes read so far, which at the end of the pass are all
  // of the file: UTF-8 when they are valid UTF-8, Shift-JIS otherwise.
  bool is_utf8() const;
  // Bytes of the file as text to show: UTF-8, its control characters made
  // visible. Valid until the next call.
  std::string_view display_text(std::string_view raw);
  // The same text as UTF-8 with its controls as they stand, for formats
  // that escape them themselves (JSON).
  std::string_view decoded_text(std::string_view raw);
  // A Shift-JIS file on a system that cannot convert it: its non-ASCII bytes
  // are shown as U+FFFD.
  bool cannot_decode();

 private:
  ScheduleFile(int fd, const char* charset, std::size_t block)
      : fd_(fd), charset_(charset), block_size_(block) {}
  // The next block of the file, with the start and the end dealt with and
  // its bytes fed to the encoding check; false at the end.
  bool fill();
  Cp932Decoder& decoder();

  int fd_;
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
  bool at_start_ = true;
  bool block_has_cr_ = false;
  Utf8Validator validator_;
  std::string line_;     // a line as it is put together
  std::string scratch_;  // a block without its carriage returns
  std::unique_ptr<Cp932Decoder> decoder_;
  std::string undecoded_;  // a Shift-JIS text as UTF-8, controls as they stand
  std::string shown_;
};

}  // namespace mekuri
