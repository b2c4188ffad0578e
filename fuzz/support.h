#pragma once
// What the fuzz targets share: outputs that keep nothing or everything, keys
// that are always there or played from the input, fixed clocks, the bytes of
// an input taken from its front, and what one pass over a file offers and
// takes when it reads a given number of bytes at a time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "schedule/reader.h"

namespace mekuri {
class CodeLoader;
class FileSystem;
}  // namespace mekuri

namespace mekuri::fuzzing {

class NullSink : public Sink {
 public:
  bool write(std::string_view bytes) override {
    written += bytes.size();
    return true;
  }
  std::size_t written = 0;
};

class StringSink : public Sink {
 public:
  bool write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  std::string text;
};

class Keys : public KeySource {
 public:
  int read_key(std::string_view) override { return 'k'; }
  void sleep_seconds(int) override {}
};

// Keys played from a script, any bytes, and the window at each time it is
// asked (the last one stays); the input ends when the script does.
class ScriptedKeys : public KeySource {
 public:
  int read_key(std::string_view) override {
    if (keys.empty()) return -1;
    const int k = static_cast<unsigned char>(keys.front());
    keys.pop_front();
    return k;
  }
  void sleep_seconds(int) override {}
  ScreenSize screen_size() override {
    if (sizes.empty()) return {};
    const ScreenSize size = sizes.front();
    if (sizes.size() > 1) sizes.pop_front();
    return size;
  }
  std::deque<char> keys;
  std::deque<ScreenSize> sizes;
};

// A clock at one local time, in a zone of a few rules (UTC by no name
// unless given).
class At : public Clock {
 public:
  explicit At(DayRecord d, TableZone zone = TableZone("", 0)) : d_(d), zone_(std::move(zone)) {}
  ClockReading now() override {
    ClockReading r{0, d_, utc_offset_at(d_)};
    r.seconds = wall_seconds(d_) - r.utc_offset;
    return r;
  }
  long utc_offset_of(long long seconds) const override { return zone_.utc_offset_of(seconds); }
  std::string name() const override { return zone_.name(); }

 private:
  DayRecord d_;
  TableZone zone_;
};

// London's rules of 2026: BST from 29 March 01:00 UTC to 25 October 01:00
// UTC; the fuzz days of other years fall in its winter.
inline At london_at(DayRecord d) {
  return At(d, TableZone("Europe/London", 0, {{1774746000, 3600}, {1792890000, 0}}));
}

// The days a target may run at: an ordinary Sunday, a leap day just before
// midnight, the year's last day at midnight, and a holiday.
inline DayRecord fuzz_day(unsigned choice) {
  const DayRecord days[] = {make_day(2026, 12, 20, 10, 20), make_day(2024, 2, 29, 23, 59),
                            make_day(2026, 12, 31, 0, 0), make_day(2027, 1, 1, 8, 30)};
  return days[choice % std::size(days)];
}

// The bytes of an input, taken from its front: choices first, then the
// text that is left.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : bytes_(reinterpret_cast<const char*>(data), size) {}
  // One byte (0 when there are none left).
  unsigned byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<unsigned char>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  // Up to `n` bytes.
  std::string_view bytes(std::size_t n) {
    const std::string_view out = bytes_.substr(0, std::min(n, bytes_.size()));
    bytes_.remove_prefix(out.size());
    return out;
  }
  std::string rest() const { return std::string(bytes_); }

 private:
  std::string_view bytes_;
};

// The modules linked in, and the system's libraries (the iCalendar library)
// loaded as the program loads them.
CodeLoader& fuzz_code();

// One run of the program, piped, in UTF-8: what it wrote on its standard
// output and error, and its status.
struct RunOutput {
  std::string out;
  std::string err;
  int status = 0;
};
RunOutput run_piped(const std::vector<std::string>& args, FileSystem& files, Clock& clock);

// Every line offered, and every line taken, in order.
struct TakeAll {
  bool wants(std::string_view head, std::size_t number) {
    seen += std::to_string(number) + ":" + std::string(head) + "\n";
    return true;
  }
  void take(std::string_view line, std::size_t) { seen += std::string(line) + "\n"; }
  std::string seen;
};

// What one pass sees of the file when it reads `block` bytes at a time.
inline std::string one_pass(const std::string& bytes, std::size_t block) {
  auto file = ScheduleFile::from_bytes(bytes, block);
  if (!file) return "no file";
  TakeAll all;
  const std::size_t lines = file->scan(all);
  return all.seen + std::to_string(lines) + (file->is_utf8() ? " utf-8" : " sjis");
}

}  // namespace mekuri::fuzzing
