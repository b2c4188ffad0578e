#pragma once
// Reminders on the desktop, through the notification service of the
// session bus. The bus library lives in a module that only --notify loads:
// a plain run maps none of it.

#include <string>

#include "console/loader.h"
#include "notify/desktop_table.h"
#include "notify/notify.h"

namespace mekuri {

// The table of the module, or null with `failure` saying why.
const DesktopTable* load_desktop(CodeLoader* code, LoadFailure& failure);

// Connects on the first reminder and again after any failed call: a bus
// that went away or a service that restarted is found again by the next
// reminder, and the failed one goes the next way.
class DesktopNotifier final : public Notifier {
 public:
  explicit DesktopNotifier(const DesktopTable& table) : table_(table) {}
  ~DesktopNotifier() override { drop(); }
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;
  bool send(const Reminder& reminder) override;

 private:
  void drop();
  const DesktopTable& table_;
  void* bus_ = nullptr;
};

}  // namespace mekuri
