#include "calendars/ical_library.h"

#include <dlfcn.h>

namespace mekuri {

namespace {

// The soname the headers were built for; a newer major version is another
// interface and is not taken.
constexpr const char* soname = "libical.so.3";

struct Loaded {
  IcalLibrary table;
  std::string error;
  bool ok = false;
};

Loaded load() {
  Loaded loaded;
  // Never unloaded: its zones and buffers live until the run ends. Its own
  // calls into the Unicode libraries are bound as they are made: a run uses
  // few of their thousands of symbols.
  void* handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    loaded.error = std::string("iCalendar のライブラリ (") + soname +
                   ") を読み込めないわ: " + (why ? why : "?");
    return loaded;
  }
#define MEKURI_ICAL_LOOKUP(name)                                                 \
  loaded.table.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (loaded.table.name == nullptr) {                                            \
    loaded.error = std::string(soname) + " に " #name " がないわ。";             \
    return loaded;                                                               \
  }
  MEKURI_ICAL_FUNCTIONS(MEKURI_ICAL_LOOKUP)
#undef MEKURI_ICAL_LOOKUP
  // A malformed file is told about, never a reason to abort.
  loaded.table.icalerror_set_errors_are_fatal(0);
  loaded.ok = true;
  return loaded;
}

}  // namespace

const IcalLibrary* ical_library(std::string& error) {
  static const Loaded loaded = load();
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.table;
}

}  // namespace mekuri
