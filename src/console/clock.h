#pragma once
// The clock a run reads once, at its start, and the rules of the run's time
// zone, which say how far away a time of day really is.

#include <ctime>

#include "civil/day.h"

namespace mekuri {

// What the clock gave when the run began: the calendar seconds (the saying's
// seed), the local time they stand for, and that time's offset from UTC.
struct ClockReading {
  std::time_t seconds = 0;
  DayRecord local;
  long utc_offset = 0;  // seconds east of UTC
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() = 0;
  // The offset from UTC, in seconds, that the zone gives a local time. A
  // time that the clocks skip (in a gap) gets the offset before the change,
  // so it is counted as the time the clocks show after it (02:30 is 03:30
  // when they go forward at 02:00); a time that comes twice gets its first
  // coming's. A clock without zone rules has one offset all year.
  virtual long utc_offset_at(const DayRecord& local) {
    (void)local;
    return 0;
  }
};

}  // namespace mekuri
