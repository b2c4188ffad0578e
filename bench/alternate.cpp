// Times two commands in alternating runs, each from its start to its exit,
// with its output going to a pipe that this program drains, and prints three
// numbers: the median nanoseconds of the first, of the second, and the median
// of the pairwise ratios first/second. Which of the two runs first changes
// from pair to pair.
//
//   bench_alternate RUNS COMMAND [ARG ...] -- OTHER [ARG ...]
//
// A shell loop that forks for every reading of the clock and for every stage
// of a pipeline adds milliseconds of its own to each run; this measures the
// commands, not the shell.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

extern char** environ;

namespace {

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Runs argv once with standard output to a pipe read to its end; returns the
// wall time in nanoseconds, or -1 when it could not be started or did not succeed.
long long time_once(char** argv) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  long long start = now_ns();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  static char buffer[1 << 16];
  while (read(fds[0], buffer, sizeof buffer) > 0) {
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long long elapsed = now_ns() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_alternate RUNS COMMAND [ARG ...] -- OTHER [ARG ...]\n");
    return 2;
  }
  int runs = std::atoi(argv[1]);
  char** first = argv + 2;
  char** other = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      argv[i] = nullptr;
      other = argv + i + 1;
      break;
    }
  }
  if (runs < 1 || other == nullptr || *other == nullptr) return 2;
  // One run of each that is not counted: the files are in the page cache and
  // the programs loaded before the first reading.
  if (time_once(first) < 0 || time_once(other) < 0) {
    std::fprintf(stderr, "bench_alternate: a command failed\n");
    return 1;
  }
  std::vector<long long> a, b;
  std::vector<double> ratios;
  for (int i = 0; i < runs; ++i) {
    // Each goes first in every other pair: the one that follows the other
    // is timed differently (by up to a tenth, two copies of one program
    // against each other on a busy machine).
    long long ta = -1;
    long long tb = -1;
    if (i % 2 == 0) {
      ta = time_once(first);
      tb = time_once(other);
    } else {
      tb = time_once(other);
      ta = time_once(first);
    }
    if (ta < 0 || tb < 0) {
      std::fprintf(stderr, "bench_alternate: a command failed\n");
      return 1;
    }
    a.push_back(ta);
    b.push_back(tb);
    ratios.push_back(static_cast<double>(ta) / static_cast<double>(tb));
  }
  std::printf("%lld %lld %.3f\n", median(a), median(b), median(ratios));
  return 0;
}
