#pragma once
// The clock a run reads once, at its start, and the rules of the run's time
// zone, which say how far away a time of day really is and what local time
// an instant is.

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "civil/day.h"

namespace mekuri {

// What the clock gave when the run began: the calendar seconds (the saying's
// seed), the local time they stand for, and that time's offset from UTC.
struct ClockReading {
  std::time_t seconds = 0;
  DayRecord local;
  long utc_offset = 0;  // seconds east of UTC
};

// The run's time zone. Nothing below the program's entry asks the process
// for it: it is handed in. Without rules of its own it is UTC by no name.
class Zone {
 public:
  virtual ~Zone() = default;
  // The offset from UTC, in seconds, at an instant.
  virtual long utc_offset_of(long long seconds) const {
    (void)seconds;
    return 0;
  }
  // The offset that the zone gives a local time. A time that the clocks
  // skip (in a gap) gets the offset before the change, so it is counted as
  // the time the clocks show after it (02:30 is 03:30 when they go forward
  // at 02:00); a time that comes twice gets its first coming's.
  virtual long utc_offset_at(const DayRecord& local) const;
  // The local time of an instant.
  DayRecord local_time(long long seconds) const {
    return from_wall_seconds(seconds + utc_offset_of(seconds));
  }
  // The instant of a local time, as utc_offset_at reads it.
  long long instant_of(const DayRecord& local) const {
    return wall_seconds(local) - utc_offset_at(local);
  }
  // The zone database's name ("Asia/Tokyo"), or "" when it has none.
  virtual std::string name() const { return {}; }
};

inline long Zone::utc_offset_at(const DayRecord& local) const {
  // The offsets a day before and a day after: a time of day that lies
  // between them is read with whichever of them gives it back (the earlier
  // instant when both do, for a time that comes twice), and one that
  // neither gives back is in a gap, read with the offset before it. No zone
  // changes twice within two days.
  const long long wall = wall_seconds(local);
  const long before = utc_offset_of(wall - 86400);
  const long after = utc_offset_of(wall + 86400);
  const bool before_fits = utc_offset_of(wall - before) == before;
  const bool after_fits = utc_offset_of(wall - after) == after;
  if (before_fits && after_fits) return before > after ? before : after;
  if (after_fits) return after;
  return before;
}

// A zone of a few rules, in memory, as the tests and the fuzz targets give
// one: an offset, and the instants (UTC seconds) from which each later one
// holds. The process's zone is never touched.
class TableZone : public Zone {
 public:
  TableZone(std::string name, long offset, std::vector<std::pair<long long, long>> changes = {})
      : name_(std::move(name)), offset_(offset), changes_(std::move(changes)) {}
  long utc_offset_of(long long seconds) const override {
    long offset = offset_;
    for (const auto& [from, to] : changes_) {
      if (seconds >= from) offset = to;
    }
    return offset;
  }
  std::string name() const override { return name_; }

 private:
  std::string name_;
  long offset_;
  std::vector<std::pair<long long, long>> changes_;
};

class Clock : public Zone {
 public:
  virtual ClockReading now() = 0;
};

}  // namespace mekuri
