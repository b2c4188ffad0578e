#pragma once
// The system clock and the zone of the environment.

#include <optional>
#include <string>

#include "console/clock.h"

namespace mekuri {

// The zone database's name of the local time zone: $TZ's (a leading ':'
// dropped) when it names a file of the zone database, or the zone a path in
// it links to (":/etc/localtime"); when $TZ is unset, what /etc/localtime
// links to; "" for a POSIX rule (JST-9) and whatever else names none.
std::string local_zone_name(const char* tz);

// The system clock in the time zone of the environment ($TZ, else
// /etc/localtime), whose rules the C library reads.
// `tz` is $TZ as the entry read it (null: unset). The zone's name is found
// from it only when a run asks (the export, the page's zone): a plain run
// never reads the link of /etc/localtime.
class SystemClock : public Clock {
 public:
  explicit SystemClock(const char* tz = nullptr) {
    if (tz != nullptr) tz_ = tz;
  }
  ClockReading now() override;
  long utc_offset_of(long long seconds) const override;
  std::string name() const override {
    if (!name_) name_ = local_zone_name(tz_ ? tz_->c_str() : nullptr);
    return *name_;
  }

 private:
  std::optional<std::string> tz_;
  mutable std::optional<std::string> name_;
};

}  // namespace mekuri
