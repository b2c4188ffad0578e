// Runs a command with its output thrown away and prints its peak resident
// memory in KiB. With -t SECONDS the command is stopped (SIGTERM) after that
// long, for one that would run forever.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int first = 1;
  unsigned seconds = 0;
  if (argc > 2 && std::strcmp(argv[1], "-t") == 0) {
    seconds = static_cast<unsigned>(std::atoi(argv[2]));
    first = 3;
  }
  if (argc <= first) return 2;
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execv(argv[first], argv + first);
    _exit(127);
  }
  if (seconds > 0) {
    sleep(seconds);
    kill(pid, SIGTERM);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}
