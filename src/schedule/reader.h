#pragma once
// Reads the schedule file line by line through a fixed block buffer, so that
// memory stays the same however long the file is. Each list rewinds it and
// reads it again; no entry is kept.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/encoding.h"

namespace mekuri {

class ScheduleFile {
 public:
  // Nothing when the path cannot be opened and read as a file (a directory
  // included); `error` then holds the errno that says why. A pipe is copied
  // to an unnamed temporary file first, so that every list sees all of it.
  // `charset` names the conversion of Shift-JIS files.
  static std::unique_ptr<ScheduleFile> open(const std::string& path, int& error,
                                            const char* charset = "CP932");
  static std::unique_ptr<ScheduleFile> open(const std::string& path) {
    int error = 0;
    return open(path, error);
  }
  ~ScheduleFile();
  ScheduleFile(const ScheduleFile&) = delete;
  ScheduleFile& operator=(const ScheduleFile&) = delete;

  void rewind();
  // Closes the file; false when the system reports a failure.
  bool close();
  // The next line without its line feed and carriage returns; false at the
  // end of the file, a Ctrl-Z, or a read error. Valid until the next call.
  bool next_line(std::string_view& line);

  // The file is UTF-8 when all of it (up to a Ctrl-Z, carriage returns left
  // out) is valid UTF-8, and Shift-JIS otherwise; shown texts are given as
  // UTF-8 either way, with their control characters made visible.
  bool is_utf8() const { return utf8_; }
  std::string_view display_text(std::string_view raw);
  // A Shift-JIS file on a system that cannot convert it: its non-ASCII bytes
  // are shown as U+FFFD.
  bool cannot_decode() const { return decoder_ && !decoder_->ok(); }

 private:
  explicit ScheduleFile(int fd) : fd_(fd) {}
  bool fill();
  void detect_encoding(const char* charset);

  int fd_;
  std::vector<char> block_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
  bool at_start_ = true;
  bool block_has_cr_ = false;
  std::string carry_;
  std::string scratch_;
  bool utf8_ = true;
  std::unique_ptr<Cp932Decoder> decoder_;
  std::string undecoded_;  // a Shift-JIS text as UTF-8, controls as they stand
  std::string decoded_;
};

}  // namespace mekuri
