#pragma once
// Code a run loads while it goes on, behind one narrow door: the program's
// own modules (the astronomy, the TOML parser) and the iCalendar library.
// The program goes through the system's loader (system/loader.h), which
// checks a file and its folders before any of its code can run; tests hand
// over the functions they link.

#include <cstdint>
#include <string>
#include <vector>

namespace mekuri {

// Why something could not be loaded: every place that was tried, with the
// reason each was not taken.
struct LoadFailure {
  struct Attempt {
    std::string place;
    std::string reason;
  };
  std::string what;  // what was to be loaded, as the message names it
  std::vector<Attempt> tried;
};

// The one message for a failure, naming every place tried.
std::string describe(const LoadFailure& failure);

// The version of the tables the modules hand over. A module carries it in
// an ELF note (`.note.mekuri`), which the loader reads from the file before
// opening it: a module of another build is refused without running any of
// its code.
inline constexpr std::uint32_t module_abi = 4;
inline constexpr char module_note_name[] = "mekuri";
inline constexpr std::uint32_t module_note_type = 1;

// The note itself, as the modules define it (MEKURI_MODULE_NOTE).
struct ModuleNote {
  std::uint32_t name_size;
  std::uint32_t desc_size;
  std::uint32_t type;
  char name[8];
  std::uint32_t abi;
};
#define MEKURI_MODULE_NOTE                                                                  \
  extern "C" __attribute__((section(".note.mekuri"), used, aligned(4)))                     \
  const ::mekuri::ModuleNote mekuri_module_note = {                                         \
      sizeof ::mekuri::module_note_name, sizeof(std::uint32_t), ::mekuri::module_note_type, \
      "mekuri", ::mekuri::module_abi}

class CodeLoader {
 public:
  virtual ~CodeLoader() = default;
  // The table that the program's module `name` hands over through its
  // function `symbol`; null, with `failure.tried` filled, when no place
  // holds one that may be loaded.
  virtual const void* module_table(const std::string& name, const char* symbol,
                                   LoadFailure& failure) = 0;
  // Each function of `names` from the system's library `soname`, into
  // `into` (as many); false, with `failure.tried` filled, when the library
  // or any of them is missing.
  virtual bool library_functions(const std::string& soname, const std::vector<const char*>& names,
                                 std::vector<void*>& into, LoadFailure& failure) = 0;
};

}  // namespace mekuri
