// mekuri: a one-screen digest of a hand-written schedule file. The entry
// only wires: the system side's real outside into the run.

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>

#include "driver/edit.h"
#include "driver/options.h"
#include "driver/run.h"
#include "system/clock.h"
#include "system/environment.h"
#include "system/files.h"
#include "system/loader.h"
#include "system/processes.h"
#include "system/terminal.h"
#include "system/waiter.h"

// Reads the environment, settles the output encoding, builds the system objects and hands them to
// run, whose result becomes the exit status. The encoding is settled first because the keys and
// both consoles are constructed with it.
int main(int argc, char** argv) {
  using namespace mekuri;
  const Environment environment = read_environment();
  // nl_langinfo reports on the current locale, so LC_CTYPE has to be taken from the environment
  // before it is asked. When that fails, only the variables are left to choose by.
  const char* set = std::setlocale(LC_CTYPE, "");
  Encoding encoding =
      choose_output_encoding(set != nullptr ? nl_langinfo(CODESET) : "", environment.lc_all,
                             environment.lc_ctype, environment.lang);

  RunEnvironment env;
  const char* argv0 = argc > 0 ? argv[0] : nullptr;
  env.program_path = [argv0] { return program_path(argv0); };
  // A variable that is present but empty counts as not set.
  env.no_color_env = environment.no_color != nullptr && *environment.no_color != '\0';
  env.config_home = config_home(environment.xdg_config_home, environment.home);
  if (environment.term != nullptr) env.term = environment.term;
  if (environment.home != nullptr) env.home = environment.home;
  env.run_editor = [&environment](const std::string& path) {
    return run_editor(
        choose_editor(environment.visual, environment.editor, command_on_path("editor")), path);
  };
  // The modules come from the folders of the program's real path only.
  SystemLoader loader([] { return module_folders(program_path(nullptr), MEKURI_BUILD_FOLDER); });
  // env holds a bare pointer here, and some of its callbacks refer to locals of main, so these
  // must live until run returns.
  env.code = &loader;
  env.make_waiter = []() -> std::unique_ptr<Waiter> { return SystemWaiter::make(); };
  env.start_command = start_program;

  FdSink out(STDOUT_FILENO);
  FdSink err(STDERR_FILENO);
  // The error is looked up when the callback is called, so it reports what out holds by then.
  env.output_error = [&out] { return std::string(std::strerror(out.error())); };
  // Better a digest in UTF-8 than none.
  const bool cannot_encode = encoding == Encoding::cp932 && !Cp932Encoder().ok();
  if (cannot_encode) encoding = Encoding::utf8;

  TerminalKeys keys(encoding);
  Console errors(err, keys, OutputMode::stream, encoding);
  if (cannot_encode) {
    tell(errors,
         "Shift-JIS に書く変換 (iconv の CP932) がこのシステムにないから、UTF-8 で表示するわ。");
    errors.flush();
  }
  Console console(out, keys, isatty(STDOUT_FILENO) ? OutputMode::terminal : OutputMode::stream,
                  encoding);
  SystemClock clock(environment.tz);
  SystemFiles files;
  // argc may be 0; stepping over a program name that is not there would put the start of the range
  // past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = run(args, env, files, console, errors, clock);
  errors.flush();
  return status;
}
