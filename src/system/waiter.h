#pragma once
// The wait of --notify in the kernel: a timer on the real-time clock that
// is cancelled when the clock is set, inotify on the watched folders, and
// the signals that stop the run read from a descriptor. One poll() with no
// timeout waits on the three: the process never wakes between them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/waiter.h"

namespace mekuri {

class SystemWaiter final : public Waiter {
 public:
  // Null when the kernel gives none of the three.
  static std::unique_ptr<SystemWaiter> make();
  ~SystemWaiter() override;
  void watch(const std::vector<std::string>& folders) override;
  Woken wait_until(std::optional<long long> instant) override;

 private:
  SystemWaiter(int timer, int notify, int signals)
      : timer_(timer), notify_(notify), signals_(signals) {}
  int timer_;
  int notify_;
  int signals_;
  std::vector<std::string> folders_;
  std::vector<int> watches_;
};

}  // namespace mekuri
