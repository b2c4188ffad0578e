#include "system/clock.h"

#include <unistd.h>

#include <climits>
#include <ctime>
#include <string_view>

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

namespace {

constexpr const char* zone_folder = "/usr/share/zoneinfo/";

// The zone a path names: after "zoneinfo/" in it or in what it links to.
std::string zone_of_path(const std::string& path) {
  std::string name = path;
  char link[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
  if (n > 0) name.assign(link, static_cast<std::size_t>(n));
  const std::size_t at = name.find("zoneinfo/");
  return at == std::string::npos ? std::string() : name.substr(at + 9);
}

}  // namespace

std::string local_zone_name(const char* tz) {
  std::string name;
  if (tz == nullptr || std::string_view(tz) == ":") {
    name = zone_of_path("/etc/localtime");
  } else {
    const char* value = tz[0] == ':' ? tz + 1 : tz;
    if (value[0] == '/') {
      name = zone_of_path(value);
    } else {
      // A POSIX rule (JST-9, EST5EDT,M3.2.0,M11.1.0) is no file of the
      // zone database, and names no zone; the C library reads it as a rule
      // only when no such file is there.
      name = value;
      if (name.empty() || ::access((zone_folder + name).c_str(), R_OK) != 0) name.clear();
    }
  }
  if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return {};
  return name;
}

}  // namespace mekuri
