#pragma once
// The system clock and the zone of the environment.

#include <string>
#include <utility>

#include "console/clock.h"

namespace mekuri {

// The system clock in the time zone of the environment ($TZ, else
// /etc/localtime), whose rules the C library reads.
// `name` is the zone's name as the entry found it (local_zone_name).
class SystemClock : public Clock {
 public:
  explicit SystemClock(std::string name = "") : name_(std::move(name)) {}
  ClockReading now() override;
  long utc_offset_of(long long seconds) const override;
  std::string name() const override { return name_; }

 private:
  std::string name_;
};

// The zone database's name of the local time zone: $TZ's (a leading ':'
// dropped) when it names a file of the zone database, or the zone a path in
// it links to (":/etc/localtime"); when $TZ is unset, what /etc/localtime
// links to; "" for a POSIX rule (JST-9) and whatever else names none.
std::string local_zone_name(const char* tz);

}  // namespace mekuri
