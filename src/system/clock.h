#pragma once
// The system clock and the zone of the environment.

#include <string>

#include "console/clock.h"

namespace mekuri {

// The system clock in the time zone of the environment.
class SystemClock : public Clock {
 public:
  ClockReading now() override;
  long utc_offset_at(const DayRecord& local) override;
};

// The zone database's name of the local time zone: $TZ's (a leading ':'
// dropped) when it is set, else what /etc/localtime links to; "" when
// neither names one.
std::string local_zone_name(const char* tz);

}  // namespace mekuri
