#pragma once
// What the fuzz targets share: an output that keeps nothing, keys that are
// always there, a fixed clock, and what one pass over a file offers and
// takes when it reads a given number of bytes at a time.

#include <cstddef>
#include <string>
#include <string_view>

#include "console/clock.h"
#include "console/console.h"
#include "schedule/reader.h"

namespace mekuri::fuzzing {

class NullSink : public Sink {
 public:
  bool write(std::string_view bytes) override {
    written += bytes.size();
    return true;
  }
  std::size_t written = 0;
};

class Keys : public KeySource {
 public:
  int read_key(std::string_view) override { return 'k'; }
  void sleep_seconds(int) override {}
};

class At : public Clock {
 public:
  explicit At(DayRecord d) : d_(d) {}
  ClockReading now() override { return {0, d_}; }

 private:
  DayRecord d_;
};

// The days a target may run at: an ordinary Sunday, a leap day just before
// midnight, the year's last day at midnight, and a holiday.
inline DayRecord fuzz_day(unsigned choice) {
  const DayRecord days[] = {make_day(2026, 12, 20, 10, 20), make_day(2024, 2, 29, 23, 59),
                            make_day(2026, 12, 31, 0, 0), make_day(2027, 1, 1, 8, 30)};
  return days[choice % std::size(days)];
}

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
