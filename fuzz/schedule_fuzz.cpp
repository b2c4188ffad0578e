// Arbitrary bytes as a schedule file, through the reader, the split, the
// shapes and all three lists, at a few fixed dates and in both output modes;
// through the check mode, --json and --next; and through one pass read in
// small pieces, which must see what a pass in whole blocks sees.

#include <cstdint>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/files.h"
#include "driver/run.h"
#include "schedule/reader.h"

namespace {

using namespace mekuri;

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
std::string one_pass(const std::string& bytes, std::size_t block) {
  auto file = ScheduleFile::from_bytes(bytes, block);
  if (!file) return "no file";
  TakeAll all;
  const std::size_t lines = file->scan(all);
  return all.seen + std::to_string(lines) + (file->is_utf8() ? " utf-8" : " sjis");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = "schedule.dat";
  MemoryFiles files;
  files.add(path, bytes);
  const DayRecord days[] = {make_day(2026, 12, 20, 10, 20), make_day(2024, 2, 29, 23, 59),
                            make_day(2026, 12, 31, 0, 0)};
  const OutputMode modes[] = {OutputMode::stream, OutputMode::terminal};
  int round = 0;
  for (const DayRecord& day : days) {
    for (OutputMode mode : modes) {
      NullSink sink;
      Keys keys;
      Encoding encoding = round++ % 2 == 0 ? Encoding::utf8 : Encoding::cp932;
      Console console(sink, keys, mode, encoding);
      Console errors(sink, keys, OutputMode::stream, encoding);
      At clock(day);
      RunEnvironment env;
      run({path, round % 3 == 0 ? "--holidays=current" : "-m"}, env, files, console, errors, clock);
      if (round % 2 == 0) run({path, "--check"}, env, files, console, errors, clock);
      run({path, round % 2 == 0 ? "--json" : "--next"}, env, files, console, errors, clock);
      console.flush();
      errors.flush();
    }
  }
  // However the reads cut the file, the lines are the same.
  if (size > 0 && one_pass(bytes, 1 + data[0] % 61) != one_pass(bytes, 64 * 1024)) {
    __builtin_trap();
  }
  return 0;
}
