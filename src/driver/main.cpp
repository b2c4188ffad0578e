// mekuri: a one-screen digest of a hand-written schedule file.

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/edit.h"
#include "driver/options.h"
#include "driver/run.h"
#include "driver/system.h"

int main(int argc, char** argv) {
  using namespace mekuri;
  // Only the character category follows the environment. When the locale can't be set, the result
  // is null and an empty codeset is passed on below.
  const char* set = std::setlocale(LC_CTYPE, "");
  Encoding encoding =
      choose_output_encoding(set != nullptr ? nl_langinfo(CODESET) : "", std::getenv("LC_ALL"),
                             std::getenv("LC_CTYPE"), std::getenv("LANG"));
  const char* no_color = std::getenv("NO_COLOR");

  RunEnvironment env;
  const char* argv0 = argc > 0 ? argv[0] : nullptr;
  env.program_path = [argv0] { return program_path(argv0); };
  env.no_color_env = no_color != nullptr && *no_color != '\0';
  env.config_home = config_home(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (const char* term = std::getenv("TERM")) env.term = term;
  if (const char* home = std::getenv("HOME")) env.home = home;
  // The variables and the search for an editor command are looked at only when this is called, not
  // at every start.
  env.run_editor = [](const std::string& path) {
    return run_editor(
        choose_editor(std::getenv("VISUAL"), std::getenv("EDITOR"), command_on_path("editor")),
        path);
  };

  FdSink out(STDOUT_FILENO);
  FdSink err(STDERR_FILENO);
  // Better a digest in UTF-8 than none.
  const bool cannot_encode = encoding == Encoding::cp932 && !Cp932Encoder().ok();
  // Has to come before the keys and both consoles are built, as each is handed the encoding.
  if (cannot_encode) encoding = Encoding::utf8;

  TerminalKeys keys(encoding);
  Console errors(err, keys, OutputMode::stream, encoding);
  if (cannot_encode) {
    errors.print(
        "mekuri: Shift-JIS に書く変換 (iconv の CP932) がこのシステムにないから、UTF-8 "
        "で表示するわ。\n");
    errors.flush();
  }
  Console console(out, keys, isatty(STDOUT_FILENO) ? OutputMode::terminal : OutputMode::stream,
                  encoding);
  SystemClock clock;
  SystemFiles files;
  // Leaves out the program's name: an argc of 3 gives two arguments, an argc of 0 an empty list.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int status = run(args, env, files, console, errors, clock);
  errors.flush();
  // A failed write may show only at this flush; it then replaces whatever status the run returned.
  if (!console.flush()) {
    // Standard error is the only place left to say it.
    errors.print(std::string("mekuri: 標準出力に書き込めなかったわ: ") +
                 std::strerror(out.error()) + "\n");
    errors.flush();
    // The run returns only a status, so the arguments are parsed again to learn the form asked
    // for.
    return is_machine_form(parse_command_line(args).form) ? exit_trouble : exit_failure;
  }
  return status;
}
