#pragma once
// What the desktop module hands over. The module includes nothing more of
// the program: no code of the program's own is linked into it.

namespace mekuri {

inline constexpr const char* desktop_module = "mekuri-desktop.so";
inline constexpr const char* desktop_symbol = "mekuri_desktop_table";

// Plain C across the module's edge: it carries a C++ runtime of its own.
struct DesktopTable {
  // A connection to the session bus, or null when there is none.
  void* (*connect)();
  // One notification; false when the call did not reach a service that
  // answered.
  bool (*notify)(void* bus, const char* summary, const char* body, bool critical);
  void (*disconnect)(void* bus);
};

}  // namespace mekuri
