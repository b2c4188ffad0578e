// The session bus through sd-bus, as a loadable module: the table of
// DesktopTable.

#include <systemd/sd-bus.h>

#include <cstdint>

#include "console/loader.h"
#include "notify/desktop_table.h"

MEKURI_MODULE_NOTE;

namespace {

// A service that does not answer within this is taken as gone: the
// reminder goes the next way rather than late.
constexpr std::uint64_t call_timeout_usec = 2'000'000;

void* connect() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  return bus;
}

bool notify(void* handle, const char* summary, const char* body, bool critical) {
  auto* bus = static_cast<sd_bus*>(handle);
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  // SD_BUS_ERROR_NULL is a C compound literal; the same, as C++ writes it.
  sd_bus_error error{nullptr, nullptr, 0};
  // Urgency as the notification protocol numbers it: 1 normal, 2 critical.
  const std::uint8_t urgency = critical ? 2 : 1;
  int r = sd_bus_message_new_method_call(bus, &call, "org.freedesktop.Notifications",
                                         "/org/freedesktop/Notifications",
                                         "org.freedesktop.Notifications", "Notify");
  if (r >= 0) {
    r = sd_bus_message_append(call, "susssasa{sv}i", "mekuri", std::uint32_t{0}, "", summary, body,
                              0, 1, "urgency", "y", urgency, std::int32_t{-1});
  }
  if (r >= 0) r = sd_bus_call(bus, call, call_timeout_usec, &error, &reply);
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  return r >= 0;
}

void disconnect(void* handle) { sd_bus_flush_close_unref(static_cast<sd_bus*>(handle)); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const mekuri::DesktopTable*
mekuri_desktop_table() {
  static constexpr mekuri::DesktopTable table{connect, notify, disconnect};
  return &table;
}
