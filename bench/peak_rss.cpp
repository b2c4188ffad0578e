// Runs a command with its output thrown away and prints its peak resident
// memory in KiB. With -t SECONDS the command is stopped (SIGTERM) after that
// long, for one that would run forever, and the peak is printed after every
// second of it (VmHWM of the running process): one process's memory over
// time, without the few hundred KiB two processes differ by.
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
    char status_path[64];
    std::snprintf(status_path, sizeof status_path, "/proc/%d/status", static_cast<int>(pid));
    for (unsigned s = 1; s <= seconds; ++s) {
      sleep(1);
      long kib = -1;
      if (FILE* f = std::fopen(status_path, "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
          if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
        }
        std::fclose(f);
      }
      std::printf("%ld ", kib);
    }
    kill(pid, SIGTERM);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}
