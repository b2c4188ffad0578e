#pragma once
// In-memory stand-ins for the outside: a sink that keeps what was written,
// keys played back from a script, and a clock fixed at any local time.

#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>
#include <utility>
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

using mekuri::TableZone;

// The zones the tests use, with the year 2026's rules.
inline const TableZone& utc_zone() {
  static const TableZone zone("UTC", 0);
  return zone;
}
inline const TableZone& tokyo_zone() {
  static const TableZone zone("Asia/Tokyo", 9 * 3600);
  return zone;
}
// GMT; BST from 29 March 01:00 UTC to 25 October 01:00 UTC.
inline const TableZone& london_zone() {
  static const TableZone zone("Europe/London", 0, {{1774746000, 3600}, {1792890000, 0}});
  return zone;
}
// EST; EDT from 8 March 07:00 UTC to 1 November 06:00 UTC.
inline const TableZone& new_york_zone() {
  static const TableZone zone("America/New_York", -5 * 3600,
                              {{1772953200, -4 * 3600}, {1793512800, -5 * 3600}});
  return zone;
}

// CET; CEST from 29 March 01:00 UTC to 25 October 01:00 UTC.
inline const TableZone& berlin_zone() {
  static const TableZone zone("Europe/Berlin", 3600, {{1774746000, 7200}, {1792890000, 3600}});
  return zone;
}
// PST; PDT from 8 March 10:00 UTC to 1 November 09:00 UTC.
inline const TableZone& los_angeles_zone() {
  static const TableZone zone("America/Los_Angeles", -8 * 3600,
                              {{1772964000, -7 * 3600}, {1793523600, -8 * 3600}});
  return zone;
}

// A clock that shows one local time, in a zone of the test's (none: UTC by
// no name).
class FixedClock : public Clock {
 public:
  FixedClock(DayRecord local, std::time_t seconds = 0, const Zone* zone = nullptr)
      : reading_{seconds, local}, zone_(zone) {
    reading_.utc_offset = utc_offset_at(local);
  }
  ClockReading now() override { return reading_; }
  long utc_offset_of(long long seconds) const override {
    return zone_ != nullptr ? zone_->utc_offset_of(seconds) : 0;
  }
  std::string name() const override { return zone_ != nullptr ? zone_->name() : ""; }

 private:
  ClockReading reading_;
  const Zone* zone_;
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
