#pragma once
// In-memory stand-ins for the outside: a sink that keeps what was written,
// keys played back from a script, and a clock fixed at any local time.

#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"

namespace mekuri {
class CodeLoader;
}

namespace mekuri::testing {

// The modules as linked into the tests, and the system's libraries.
CodeLoader& test_code();

class StringSink : public Sink {
 public:
  bool write(std::string_view bytes) override {
    if (fail) return false;
    text.append(bytes);
    return true;
  }
  std::string text;
  bool fail = false;
};

class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::string keys = "") : keys_(keys.begin(), keys.end()) {}
  int read_key(std::string_view redraw) override {
    ++reads;
    last_redraw = redraw;
    if (keys_.empty()) return -1;
    int k = static_cast<unsigned char>(keys_.front());
    keys_.pop_front();
    return k;
  }
  void sleep_seconds(int seconds) override { sleeps.push_back(seconds); }
  // The window at each time it is asked; the last one stays.
  ScreenSize screen_size() override {
    if (sizes.empty()) return {};
    const ScreenSize size = sizes.front();
    if (sizes.size() > 1) sizes.pop_front();
    return size;
  }
  int reads = 0;
  std::vector<int> sleeps;
  std::string last_redraw;
  std::deque<ScreenSize> sizes;

 private:
  std::deque<char> keys_;
};

// The run's local time zone, for one test: TZ set, and put back after.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::string old_;
  bool had_ = false;
};

class FixedClock : public Clock {
 public:
  FixedClock(DayRecord local, std::time_t seconds = 0) : reading_{seconds, local} {}
  ClockReading now() override { return reading_; }

 private:
  ClockReading reading_;
};

// A console over a string, in stream or terminal mode, and one for the
// program's own messages (standard error).
struct FakeScreen {
  explicit FakeScreen(OutputMode mode = OutputMode::stream, std::string key_script = "",
                      Encoding encoding = Encoding::utf8)
      : keys(std::move(key_script)),
        console(sink, keys, mode, encoding),
        errors(error_sink, keys, OutputMode::stream, encoding) {}
  std::string text() {
    console.flush();
    return sink.text;
  }
  std::string error_text() {
    errors.flush();
    return error_sink.text;
  }
  StringSink sink;
  StringSink error_sink;
  ScriptedKeys keys;
  Console console;
  Console errors;
};

// A path in a folder of this test process's own, which is removed with all
// it holds when the process ends; folders on the way are made.
std::string temp_path(const std::string& name);
// Writes `content` to that path, replacing what stood there.
std::string write_temp_file(const std::string& name, const std::string& content);

}  // namespace mekuri::testing
