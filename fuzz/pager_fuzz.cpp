// The pager: one run on a terminal per input, its keys (any bytes) and the
// window's sizes (asked when paging starts and after every pause, so each
// one after the first is a resize) played from the input. The first byte
// chooses the form of the run, the day and the output encoding; then come
// the keys (a count, then the bytes), the sizes (a count, then a column
// and a row byte each), and the rest is the schedule file.

#include <cstdint>
#include <string>
#include <vector>

#include "console/files.h"
#include "driver/run.h"
#include "support.h"

using namespace mekuri;
using namespace mekuri::fuzzing;

namespace {

const std::vector<std::string> forms[] = {
    {},          {"-k"}, {"-c", "-j", "-y"}, {"--almanac"}, {"-k", "-t3"}, {"--holidays=fixed"},
    {"--check"}, {"-n"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Input in(data, size);
  const unsigned choice = in.byte();
  const std::vector<std::string>& form = forms[choice % std::size(forms)];
  const DayRecord day = fuzz_day(choice / 8 % 4);
  const Encoding encoding = choice & 32 ? Encoding::cp932 : Encoding::utf8;
  const std::string term = choice & 64 ? "dumb" : "xterm";

  ScriptedKeys keys;
  for (char c : in.bytes(in.byte() % 64)) keys.keys.push_back(c);
  for (unsigned n = in.byte() % 8; n > 0; --n) {
    const unsigned columns = in.byte();
    const unsigned rows = in.byte();
    keys.sizes.push_back({static_cast<int>(1 + columns % 240), static_cast<int>(1 + rows % 80)});
  }

  const std::string path = "schedule.dat";
  MemoryFiles files;
  files.add(path, in.rest());
  NullSink sink;
  Console console(sink, keys, OutputMode::terminal, encoding);
  Console errors(sink, keys, OutputMode::stream, encoding);
  At clock(day);
  RunEnvironment env;
  env.code = &fuzz_code();
  env.term = term;
  std::vector<std::string> args = form;
  args.push_back(path);
  run(args, env, files, console, errors, clock);
  console.flush();
  errors.flush();
  return 0;
}
