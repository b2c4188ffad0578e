#pragma once
// The wait of a run that goes on until it is stopped: asleep until an
// instant on the real-time clock, a change to the files it reads, a clock
// that is set, or a signal to stop. The system's (system/waiter.h) sleeps
// in the kernel; tests give a timeline of their own.

#include <optional>
#include <string>
#include <vector>

namespace mekuri {

class Waiter {
 public:
  enum class Woken { time, clock_set, changed, stop };
  virtual ~Waiter() = default;
  // The folders whose files are watched from now on, in place of any
  // before.
  virtual void watch(const std::vector<std::string>& folders) = 0;
  // Sleeps until the clock reads `instant` (UTC seconds; none: no time at
  // all) or something else happens first.
  virtual Woken wait_until(std::optional<long long> instant) = 0;
};

}  // namespace mekuri
