#include "schedule/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/utf8.h"

namespace mekuri {

namespace {

constexpr char ctrl_z = 26;
constexpr std::size_t small_block = 4 * 1024;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

void ScheduleFile::append_without_cr(std::string& out, const char* from, const char* to) {
  for (;;) {
    const void* cr = std::memchr(from, '\r', static_cast<std::size_t>(to - from));
    const char* stop = cr != nullptr ? static_cast<const char*>(cr) : to;
    out.append(from, static_cast<std::size_t>(stop - from));
    if (stop == to) return;
    from = stop + 1;
  }
}

long ScheduleFile::read_block(char* to, std::size_t n) {
  int ignored = 0;
  return source_->read(to, n, ignored);
}

std::unique_ptr<ScheduleFile> ScheduleFile::read_from(std::unique_ptr<ByteSource> source,
                                                      int& error, const char* charset,
                                                      std::size_t block) {
  error = 0;
  // Room for a byte order mark at least; a small file (the usual one) needs
  // no larger a block than itself, read at one go.
  std::size_t block_size = std::max(block, byte_order_mark.size());
  const long long size = source->size();
  if (block_size > small_block && size >= 0 &&
      static_cast<unsigned long long>(size) < block_size - 1) {
    block_size = std::max(small_block, static_cast<std::size_t>(size) + 1);
  }
  std::unique_ptr<ScheduleFile> file(new ScheduleFile(std::move(source), charset, block_size));
  // Past its end the block has room for a look at a head (which starts at
  // most one byte, a '#', after a line).
  file->block_.reset(new char[block_size + look_ahead]);
  std::memset(file->block_.get() + block_size, 0, look_ahead);
  // The first bytes are read now: a file that opens but cannot be read is
  // as good as none. Enough of them to see a byte order mark, however few a
  // pipe hands over at a time.
  std::size_t got = 0;
  while (got < byte_order_mark.size()) {
    const long r = file->source_->read(file->block_.get() + got, block_size - got, error);
    if (r < 0) return nullptr;
    if (r == 0) {
      file->at_end_ = got == 0;
      break;
    }
    got += static_cast<std::size_t>(r);
  }
  error = 0;
  file->pending_ = got;
  return file;
}

std::unique_ptr<ScheduleFile> ScheduleFile::from_bytes(std::string bytes, std::size_t block,
                                                       const char* charset) {
  int error = 0;
  return read_from(std::make_unique<MemorySource>(std::move(bytes)), error, charset, block);
}

ScheduleFile::~ScheduleFile() { close(); }

bool ScheduleFile::close() {
  if (closed_) return true;
  closed_ = true;
  return source_->close();
}

bool ScheduleFile::fill() {
  if (at_end_) return false;
  char* block = block_.get();
  std::size_t got = pending_;
  pending_ = 0;
  if (got == 0) {
    const long r = read_block(block, block_size_);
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

bool ScheduleFile::next_line(std::string_view& line) {
  bool open_line = false;
  line_.clear();
  joined_by_cr_ = false;
  line_too_long_ = false;
  bool cr_pending = false;  // a carriage return seen, not yet known to end the line
  for (;;) {
    if (pos_ < end_) {
      const char* start = block_.get() + pos_;
      const char* stop = block_.get() + end_;
      const auto* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
      if (nl != nullptr) stop = nl;
      pos_ = static_cast<std::size_t>(stop - block_.get()) + (nl != nullptr ? 1 : 0);
      line_ended_ = nl != nullptr;
      if (nl != nullptr && !open_line && !block_has_cr_ &&
          (line_limit_ == 0 || static_cast<std::size_t>(stop - start) <= line_limit_)) {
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
      if (line_limit_ != 0 && line_.size() + static_cast<std::size_t>(stop - start) > line_limit_) {
        // Past the limit: the rest is read and dropped.
        line_too_long_ = true;
        if (line_.size() < line_limit_) {
          append_without_cr(
              line_, start,
              start + std::min<std::size_t>(stop - start, line_limit_ - line_.size()));
        }
      } else {
        append_without_cr(line_, start, stop);
      }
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

std::string_view ScheduleFile::whole_lines(std::size_t most, bool& with_cr) {
  if (pos_ >= end_) return {};
  const std::size_t room = std::min(end_ - pos_, most);
  if (line_limit_ != 0 && room > line_limit_) return {};
  const char* start = block_.get() + pos_;
  const void* last = memrchr(start, '\n', room);
  if (last == nullptr) return {};
  const auto length = static_cast<std::size_t>(static_cast<const char*>(last) - start) + 1;
  pos_ += length;
  with_cr = block_has_cr_;
  return {start, length};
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
    const long r = read_block(block_.get(), block_size_);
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

std::string_view ScheduleFile::decoded_so_far(std::string_view raw) {
  if (no_utf8_error_yet()) return raw;
  undecoded_.clear();
  decoder().decode(raw, undecoded_);
  return undecoded_;
}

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
