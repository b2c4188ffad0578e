/*
 * Sends reminders through a function table from a loaded module, over one bus handle that is kept
 * between calls.
 */
#include "notify/desktop.h"

namespace mekuri {

const DesktopTable* load_desktop(CodeLoader* code, LoadFailure& failure) {
  // Filled in before the null check, so a caller without a loader still learns which module was
  // wanted.
  failure.what = std::string("デスクトップに知らせるモジュール (") + desktop_module + ")";
  if (code == nullptr) return nullptr;
  return static_cast<const DesktopTable*>(
      code->module_table(desktop_module, desktop_symbol, failure));
}

bool DesktopNotifier::send(const Reminder& reminder) {
  if (bus_ == nullptr) bus_ = table_.connect();
  if (bus_ == nullptr) return false;
  const std::string summary = reminder.summary();
  if (table_.notify(bus_, summary.c_str(), reminder.body.c_str(), reminder.important)) return true;
  drop();
  return false;
}

void DesktopNotifier::drop() {
  if (bus_ != nullptr) table_.disconnect(bus_);
  bus_ = nullptr;
}

}  // namespace mekuri
