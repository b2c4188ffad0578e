#pragma once
// The clock a run reads once, at its start.

#include <ctime>

#include "civil/day.h"

namespace mekuri {

// What the clock gave when the run began: the calendar seconds (the saying's
// seed) and the local time they stand for.
struct ClockReading {
  std::time_t seconds = 0;
  DayRecord local;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() = 0;
};

}  // namespace mekuri
