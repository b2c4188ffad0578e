#include "calendars/ical_library.h"

#include <mutex>
#include <vector>

#include "console/loader.h"

namespace mekuri {

namespace {

// The soname the headers were built for; a newer major version is another
// interface and is not taken.
constexpr const char* soname = "libical.so.3";
// ICU of the version the headers name, the one the library was built with.
constexpr const char* icu_soname = "libicui18n.so." U_ICU_VERSION_SHORT;

// A name as the library exports it: the argument expanded first, so that
// ICU's renamed functions are looked up under their versioned names.
#define MEKURI_EXPORTED_NAME(name) #name
#define MEKURI_ICAL_NAME(name) MEKURI_EXPORTED_NAME(name),

bool load(CodeLoader& code, IcalLibrary& table, std::string& error) {
  static const std::vector<const char*> names = {MEKURI_ICAL_FUNCTIONS(MEKURI_ICAL_NAME)};
  std::vector<void*> found;
  LoadFailure failure;
  failure.what = std::string("iCalendar のライブラリ (") + soname + ")";
  if (!code.library_functions(soname, names, found, failure)) {
    error = describe(failure);
    return false;
  }
  std::size_t i = 0;
#define MEKURI_ICAL_TAKE(name) table.name = reinterpret_cast<decltype(&::name)>(found[i++]);
  MEKURI_ICAL_FUNCTIONS(MEKURI_ICAL_TAKE)
  static const std::vector<const char*> icu_names = {MEKURI_ICU_FUNCTIONS(MEKURI_ICAL_NAME)};
  LoadFailure no_icu;
  if (code.library_functions(icu_soname, icu_names, found, no_icu)) {
    i = 0;
    MEKURI_ICU_FUNCTIONS(MEKURI_ICAL_TAKE)
  }
#undef MEKURI_ICAL_TAKE
  // A malformed file is told about, never a reason to abort.
  table.icalerror_set_errors_are_fatal(0);
  return true;
}

}  // namespace

const IcalLibrary* ical_library(CodeLoader* code, std::string& error) {
  // Filled once, on the first load that succeeds: the library is never
  // unloaded, its zones and buffers live until the run ends.
  static IcalLibrary table;
  static bool loaded = false;
  // A reader may be loading it on a thread of its own.
  static std::mutex loading;
  const std::lock_guard<std::mutex> lock(loading);
  if (!loaded) {
    if (code == nullptr) {
      error = describe({std::string("iCalendar のライブラリ (") + soname + ")", {}});
      return nullptr;
    }
    loaded = load(*code, table, error);
    if (!loaded) return nullptr;
  }
  return &table;
}

}  // namespace mekuri
