// mekuri: a one-screen digest of a hand-written schedule file.

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/run.h"
#include "driver/system.h"

int main(int argc, char** argv) {
  using namespace mekuri;
  const char* set = std::setlocale(LC_CTYPE, "");
  Encoding encoding =
      choose_output_encoding(set != nullptr ? nl_langinfo(CODESET) : "", std::getenv("LC_ALL"),
                             std::getenv("LC_CTYPE"), std::getenv("LANG"));
  const char* no_color = std::getenv("NO_COLOR");

  run_environment env;
  env.program_path = program_path(argc > 0 ? argv[0] : nullptr);
  env.no_color_env = no_color != nullptr && *no_color != '\0';
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg != nullptr && *xdg != '\0') {
    env.config_home = xdg;
  } else if (home != nullptr && *home != '\0') {
    env.config_home = std::string(home) + "/.config";
  }

  FdSink out(STDOUT_FILENO);
  TerminalKeys keys;
  Console console(out, keys, isatty(STDOUT_FILENO) ? OutputMode::terminal : OutputMode::stream,
                  encoding);
  SystemClock clock;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int status = run(args, env, console, clock);
  if (!console.flush()) {
    // Standard error is the only place left to say it, in the user's encoding.
    std::string message =
        std::string("mekuri: 標準出力に書き込めなかったわ: ") + std::strerror(out.error()) + "\n";
    if (encoding == Encoding::cp932) {
      std::string encoded;
      Cp932Encoder().encode(message, encoded);
      message = encoded;
    }
    std::fputs(message.c_str(), stderr);
    return exit_failure;
  }
  return status;
}
