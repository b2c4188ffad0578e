#pragma once
// One run of mekuri from its arguments to its exit status, with everything
// outside (files, screen, keys, clock) passed in.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/files.h"
#include "console/loader.h"
#include "console/waiter.h"

namespace mekuri {

// Every status the program ends with.
enum ExitStatus : int {
  exit_ok = 0,
  exit_failure = 1,  // usage shown, schedule not found, output lost
  // --next and --json, as grep's statuses: 1 nothing to show, 2 trouble (no
  // file, one that cannot be read, output lost; --export=ics: no iCalendar
  // library either); two forms at once in any.
  exit_nothing_next = 1,
  exit_trouble = 2,
  exit_usage = 2,
  exit_close_failed = 255,  // the schedule file could not be closed
};

// -k: the code of the key pressed (0 to 255) is the status; no key at all
// (the input ended) is exit_ok.
constexpr int key_status(int key) { return key < 0 ? exit_ok : key; }

struct RunEnvironment {
  // The program's own file, for the default path: asked only when no path
  // is given.
  std::function<std::string()> program_path;
  bool no_color_env = false;  // NO_COLOR is set and not empty
  std::string config_home;    // see config_home() in driver/options.h
  std::string term;           // $TERM, for --color=auto
  std::string home;           // $HOME, for "~/" in the configuration file
  // The conversion that reads Shift-JIS schedule files (iconv's name).
  const char* charset = "CP932";
  // --edit: runs the user's editor on a path and gives its exit status (a
  // status of 127 when it could not be started).
  std::function<int(const std::string& path)> run_editor;
  // Why standard output could not be written, once it could not (the
  // system's text for the error).
  std::function<std::string()> output_error;
  // Where the modules and the iCalendar library come from; without it a run
  // has none of them.
  CodeLoader* code = nullptr;
  // --notify: the wait on the real clock, the watched files and the
  // signals that stop it (made only for that run), and starting the
  // configuration's notify_command (false: it could not be started).
  // Plain pointers: a run of another form pays nothing for them.
  std::unique_ptr<Waiter> (*make_waiter)() = nullptr;
  bool (*start_command)(const std::vector<std::string>& argv) = nullptr;
};

void print_usage(Console& console);
void print_help(Console& console);

// `args` excludes the program name. The digest goes to `console`; the
// program's own messages (bad options, a file that cannot be read) to
// `errors`. The clock is read once, here. The digest is flushed here too:
// output that is lost is told on `errors` and decides the status.
int run(const std::vector<std::string>& args, const RunEnvironment& env, FileSystem& files,
        Console& console, Console& errors, Clock& clock);

}  // namespace mekuri
