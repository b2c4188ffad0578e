#include "system/signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace mekuri {

namespace {

// What a signal handler needs to put the terminal back, and to draw the
// prompt again after a stop.
int g_tty_fd = -1;
struct termios g_saved;
struct termios g_raw;
const char* g_redraw = nullptr;
std::size_t g_redraw_size = 0;

}  // namespace

std::vector<int> restoring_signals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                              SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS,  SIGTSTP};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

namespace {

// The actions the handlers replace, one per signal, made when a key wait
// first installs them: as a static table they were 10 KiB of zeroed pages
// that every run mapped.
struct sigaction* g_previous = nullptr;
bool g_installed[NSIG];

void on_signal(int sig) {
  int saved_errno = errno;
  tcsetattr(g_tty_fd, TCSANOW, &g_saved);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction mine {};
  sigaction(sig, &dfl, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // Only a stop returns here, once the user continues the program: wait for
  // the key again in the same mode.
  sigaction(sig, &mine, nullptr);
  tcsetattr(g_tty_fd, TCSANOW, &g_raw);
  errno = saved_errno;
}

// Continued after a stop (Ctrl-Z and fg, or SIGSTOP and SIGCONT): the
// shell has had the terminal and written to it meanwhile.
void on_continue(int) {
  int saved_errno = errno;
  tcsetattr(g_tty_fd, TCSANOW, &g_raw);
  for (std::size_t done = 0; done < g_redraw_size;) {
    const ssize_t w = ::write(STDOUT_FILENO, g_redraw + done, g_redraw_size - done);
    if (w <= 0 && errno != EINTR) break;
    if (w > 0) done += static_cast<std::size_t>(w);
  }
  errno = saved_errno;
}

void install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // A signal ignored from the start (nohup, trap '' HUP) stays ignored.
  g_installed[sig] = sigaction(sig, nullptr, &g_previous[sig]) == 0 &&
                     g_previous[sig].sa_handler != SIG_IGN && sigaction(sig, &sa, nullptr) == 0;
}

void install_handlers() {
  static const std::vector<int> signals = restoring_signals();
  if (g_previous == nullptr) g_previous = new struct sigaction[NSIG]();
  for (int sig : signals) install(sig, on_signal);
  install(SIGCONT, on_continue);
}

void remove_handlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (g_installed[sig]) sigaction(sig, &g_previous[sig], nullptr);
    g_installed[sig] = false;
  }
}

}  // namespace

void restore_on_signals(int fd, const termios& saved, const termios& raw, std::string_view redraw) {
  g_tty_fd = fd;
  g_saved = saved;
  g_raw = raw;
  g_redraw = redraw.data();
  g_redraw_size = redraw.size();
  install_handlers();
}

void stop_restoring() {
  remove_handlers();
  g_redraw_size = 0;
}

}  // namespace mekuri
