// The program's doors to its modules: sky.h's functions and parse_config,
// each loaded from its module beside the program (or in lib/mekuri where it
// is installed) on the first call.

#include "driver/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "driver/config.h"

namespace mekuri {

namespace {

std::string program_folder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string exe(path, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// The table the module `name` exports as `symbol`, or nothing with `why`
// set. Only the two fixed places are tried: no search path of the
// environment chooses the code that is loaded.
template <typename Table>
const Table* load(const char* name, const char* symbol, std::string& why) {
  const std::string folder = program_folder();
  for (const std::string& path : {folder + "/" + name, folder + "/../lib/mekuri/" + name}) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      if (why.empty()) why = dlerror();
      continue;
    }
    auto* get = reinterpret_cast<const Table* (*)()>(dlsym(module, symbol));
    const Table* table = get != nullptr ? get() : nullptr;
    if (table != nullptr && table->version == module_version) return table;
    why = path + ": not a module of this build";
  }
  return nullptr;
}

const SkyTable& sky() {
  static const SkyTable* const table = [] {
    std::string why;
    const SkyTable* found = load<SkyTable>("mekuri-sky.so", "mekuri_sky_table", why);
    if (found == nullptr) {
      // Without it no day of the old calendar and no equinox can be
      // known; a page computed without it would be wrong without a word.
      std::fprintf(stderr, "mekuri: 暦を計算するモジュールが読み込めないわ（%s）。\n", why.c_str());
      std::_Exit(1);
    }
    return found;
  }();
  return *table;
}

}  // namespace

double delta_t(double year) { return sky().delta_t(year); }
double sun_longitude(double jd_ut, Precision precision) {
  return sky().sun_longitude(jd_ut, precision);
}
double moon_elongation(double jd_ut, Precision precision) {
  return sky().moon_elongation(jd_ut, precision);
}
double sun_reaches(double degrees, double guess, Precision precision) {
  return sky().sun_reaches(degrees, guess, precision);
}
double new_moon_near(double guess, Precision precision) {
  return sky().new_moon_near(guess, precision);
}
double new_moon_before(double jd_ut, Precision precision) {
  return sky().new_moon_before(jd_ut, precision);
}
SunEvents sun_rise_and_set(double from, const GeoPlace& place, Precision precision) {
  return sky().sun_rise_and_set(from, place, precision);
}

ConfigFile parse_config(std::string_view text, const std::string& home) {
  static std::string why;
  static const ConfigTable* const table =
      load<ConfigTable>("mekuri-config.so", "mekuri_config_table", why);
  if (table == nullptr) {
    // The digest goes on without the file, as with any file it cannot use.
    ConfigFile unread;
    unread.problems.push_back("config.toml: 読むためのモジュールがないから、使わないわ（" + why +
                              "）。");
    return unread;
  }
  return table->parse_config(text, home);
}

}  // namespace mekuri
