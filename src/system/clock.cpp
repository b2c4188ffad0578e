#include "system/clock.h"

#include <unistd.h>

#include <climits>
#include <ctime>

namespace mekuri {

ClockReading SystemClock::now() {
  ClockReading r;
  r.seconds = std::time(nullptr);
  std::tm tm{};
  localtime_r(&r.seconds, &tm);
  r.local = from_tm(tm);
  r.utc_offset = tm.tm_gmtoff;
  return r;
}

long SystemClock::utc_offset_of(long long seconds) const {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  return localtime_r(&t, &tm) != nullptr ? tm.tm_gmtoff : 0;
}

std::string local_zone_name(const char* tz) {
  std::string name;
  if (tz != nullptr) {
    name = tz[0] == ':' ? tz + 1 : tz;
  } else {
    char link[PATH_MAX];
    const ssize_t n = ::readlink("/etc/localtime", link, sizeof link - 1);
    if (n > 0) name.assign(link, static_cast<std::size_t>(n));
  }
  // A path into the zone database names the zone after "zoneinfo/".
  if (const std::size_t at = name.find("zoneinfo/"); at != std::string::npos) {
    name.erase(0, at + 9);
  }
  if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return {};
  return name;
}

}  // namespace mekuri
