// One run of the program per input: the first byte chooses the form of the
// run (the digest with some of its switches, --check, --json, --next), the
// day, the output mode and the output encoding; the rest is the schedule
// file. One run an input keeps each input cheap; the choices spread over the
// inputs.

#include <cstdint>
#include <string>
#include <vector>

#include "console/files.h"
#include "driver/linked_modules.h"
#include "driver/run.h"
#include "support.h"

using namespace mekuri;
using namespace mekuri::fuzzing;

namespace {

// Sixteen at most: with the day (four), the mode and the encoding (two
// each) every combination is then one value of the first byte.
const std::vector<std::string> forms[] = {
    {},         {"-m"},     {"-c", "-j", "-y", "-n"},   {"--check"},
    {"--json"}, {"--next"}, {"--holidays=fixed", "-m"}, {"-k", "-t3"},
};

}  // namespace

static_assert(std::size(forms) <= 16);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t choice = data[0];
  const std::vector<std::string>& form = forms[choice % std::size(forms)];
  choice /= std::size(forms);
  const DayRecord day = fuzz_day(static_cast<unsigned>(choice % 4));
  choice /= 4;
  const OutputMode mode = choice % 2 == 0 ? OutputMode::stream : OutputMode::terminal;
  const Encoding encoding = choice / 2 % 2 == 0 ? Encoding::utf8 : Encoding::cp932;

  const std::string path = "schedule.dat";
  MemoryFiles files;
  files.add(path, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  NullSink sink;
  Keys keys;
  Console console(sink, keys, mode, encoding);
  Console errors(sink, keys, OutputMode::stream, encoding);
  At clock(day);
  static LinkedModules modules;
  RunEnvironment env;
  env.code = &modules;
  std::vector<std::string> args = form;
  args.push_back(path);
  run(args, env, files, console, errors, clock);
  console.flush();
  errors.flush();
  return 0;
}
