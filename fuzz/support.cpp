/*
 * Runs the program inside the fuzz process and collects its output and errors as UTF-8 text, with
 * one code loader shared by every call.
 */
#include "support.h"

#include "console/files.h"
#include "driver/linked_modules.h"
#include "driver/run.h"
#include "system/loader.h"

namespace mekuri::fuzzing {

CodeLoader& fuzz_code() {
  // Declared before modules, which is given its address: statics are destroyed in reverse order,
  // so libraries outlives it.
  static SystemLoader libraries(std::vector<std::string>{});
  static LinkedModules modules(&libraries);
  return modules;
}

RunOutput run_piped(const std::vector<std::string>& args, FileSystem& files, Clock& clock) {
  StringSink out;
  StringSink err;
  Keys keys;
  Console console(out, keys, OutputMode::stream, Encoding::utf8);
  Console errors(err, keys, OutputMode::stream, Encoding::utf8);
  RunEnvironment env;
  env.code = &fuzz_code();
  RunOutput result;
  result.status = run(args, env, files, console, errors, clock);
  // Flushed before the texts are moved out, so nothing a console still holds is missing from the
  // result.
  console.flush();
  errors.flush();
  result.out = std::move(out.text);
  result.err = std::move(err.text);
  return result;
}

}  // namespace mekuri::fuzzing
