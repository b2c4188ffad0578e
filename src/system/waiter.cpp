#include "system/waiter.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace mekuri {

namespace {

// What stops --notify: a service manager's stop, ^C, a closed terminal.
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

// A file replaced (written beside and renamed), written, removed or made
// unreadable.
constexpr std::uint32_t file_changes = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                       IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

std::unique_ptr<SystemWaiter> SystemWaiter::make() {
  const sigset_t stops = stop_signals();
  if (sigprocmask(SIG_BLOCK, &stops, nullptr) != 0) return nullptr;
  const int signals = signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
  const int timer = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
  const int notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (signals < 0 || timer < 0 || notify < 0) {
    for (const int fd : {signals, timer, notify}) {
      if (fd >= 0) close(fd);
    }
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    return nullptr;
  }
  return std::unique_ptr<SystemWaiter>(new SystemWaiter(timer, notify, signals));
}

SystemWaiter::~SystemWaiter() {
  close(timer_);
  close(notify_);
  close(signals_);
  const sigset_t stops = stop_signals();
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

void SystemWaiter::watch(const std::vector<std::string>& folders) {
  if (folders == folders_) return;
  for (const int w : watches_) inotify_rm_watch(notify_, w);
  watches_.clear();
  folders_ = folders;
  for (const std::string& folder : folders) {
    // A folder that is not there yet is not watched; the files in it are
    // told as unreadable.
    const int w = inotify_add_watch(notify_, folder.c_str(), file_changes | IN_ONLYDIR);
    if (w >= 0) watches_.push_back(w);
  }
}

Waiter::Woken SystemWaiter::wait_until(std::optional<long long> instant) {
  itimerspec when{};
  // Without an instant the timer is still armed, a year ahead, so that a
  // clock that is set still cancels it.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  when.it_value.tv_sec = static_cast<time_t>(instant.value_or(now.tv_sec + 366LL * 86400));
  if (when.it_value.tv_sec <= 0) when.it_value.tv_sec = 1;
  if (timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) != 0) {
    return Woken::stop;
  }
  pollfd fds[3] = {{signals_, POLLIN, 0}, {notify_, POLLIN, 0}, {timer_, POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, 3, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Woken::stop;
    }
    break;
  }
  if (fds[0].revents != 0) {
    // Taken, so that it is not delivered once the signals are unblocked.
    signalfd_siginfo info;
    while (read(signals_, &info, sizeof info) > 0) {
    }
    return Woken::stop;
  }
  if (fds[1].revents != 0) {
    // Every event waiting is one change: the day is read once for them.
    alignas(inotify_event) char buffer[4096];
    while (read(notify_, buffer, sizeof buffer) > 0) {
    }
    return Woken::changed;
  }
  std::uint64_t expirations = 0;
  if (read(timer_, &expirations, sizeof expirations) < 0 && errno == ECANCELED) {
    return Woken::clock_set;
  }
  return Woken::time;
}

}  // namespace mekuri
