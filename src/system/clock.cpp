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

namespace {
long offset_at_instant(long long seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  return localtime_r(&t, &tm) != nullptr ? tm.tm_gmtoff : 0;
}
}  // namespace

long SystemClock::utc_offset_at(const DayRecord& local) {
  // The zone's offsets a day before and a day after: a time of day that
  // lies between them is read with whichever of them gives it back (the
  // earlier instant when both do, for a time that comes twice), and one
  // that neither gives back is in a gap, read with the offset before it.
  const long long wall = wall_seconds(local);
  const long before = offset_at_instant(wall - 86400);
  const long after = offset_at_instant(wall + 86400);
  const bool before_fits = offset_at_instant(wall - before) == before;
  const bool after_fits = offset_at_instant(wall - after) == after;
  if (before_fits && after_fits) return before > after ? before : after;
  if (after_fits) return after;
  return before;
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
