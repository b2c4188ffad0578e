/*
 * Runs other programs on behalf of the console. The editor goes through a shell and is waited for,
 * while other commands are spawned directly and left running. Nothing keeps their process ids, so
 * ended children stay zombies until a later start collects them. The PATH lookup only tests access
 * and starts nothing.
 */
#include "system/processes.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

namespace mekuri {

int run_editor(const std::string& editor, const std::string& path) {
  // With `vi -n` as the editor the shell runs `vi -n "$@"`; "editor" below becomes $0 and the path
  // $1, so spaces in the path never split it.
  const std::string script = editor + " \"$@\"";
  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  const pid_t pid = fork();
  if (pid == 0) {
    // Ignored signals stay ignored across exec, so the child must restore them or the editor would
    // inherit the parent's setting.
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    execl("/bin/sh", "sh", "-c", script.c_str(), "editor", path.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  pid_t waited = -1;
  if (pid > 0) {
    do {
      waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  // A failed fork also ends here, since `waited` is still -1.
  if (waited < 0) return 127;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by a signal is told as shells do: SIGKILL (9) gives 137.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool start_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  std::vector<char*> args;
  // These pointers borrow the strings of `argv`, which must stay unchanged until the spawn
  // returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The waiter blocks the signals that stop the run: the program gets the
  // usual mask and dispositions.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  return error == 0;
}

bool command_on_path(const char* name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest = path;
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string candidate(rest.substr(0, colon));
    if (candidate.empty()) candidate.push_back('.');  // an empty entry is the current folder
    candidate += '/';
    candidate += name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    // A trailing colon counts: "/bin:" leaves an empty rest, and one more pass tries the current
    // folder.
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace mekuri
