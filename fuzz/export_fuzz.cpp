// --export=ics read back as a calendar shows what the schedule file shows:
// on today and tomorrow of a day the first byte chooses (in UTC by no name,
// so floating times, or in London's rules), --json of the file and --json
// of an empty file with the export as its calendar list the same entries
// (their texts, times, states and the time left) in either list. The rest
// of the input is the schedule file.

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "console/files.h"
#include "support.h"

using namespace mekuri;
using namespace mekuri::fuzzing;

namespace {

// A list's entries, each as what it shows, sorted: the file lists its
// entries in its order, the calendars theirs by start.
std::vector<std::string> shown(const nlohmann::json& list) {
  std::vector<std::string> out;
  for (const nlohmann::json& e : list) {
    nlohmann::json kept = e;
    kept.erase("form");
    kept.erase("source");
    kept.erase("line");
    out.push_back(kept.dump());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Input in(data, size);
  const unsigned choice = in.byte();
  const DayRecord day = fuzz_day(choice % 4);
  At clock = choice & 4 ? london_at(day) : At(day);
  MemoryFiles files;
  files.add("schedule.dat", in.rest());
  files.add("empty.dat", "");
  const RunOutput exported = run_piped({"--export=ics", "schedule.dat"}, files, clock);
  if (exported.status != 0) return 0;
  files.add("schedule.ics", exported.out);
  const RunOutput file = run_piped({"--json", "schedule.dat"}, files, clock);
  const RunOutput back =
      run_piped({"--json", "--calendar=schedule.ics", "empty.dat"}, files, clock);
  const nlohmann::json a = nlohmann::json::parse(file.out);
  const nlohmann::json b = nlohmann::json::parse(back.out);
  for (const char* list : {"today", "tomorrow"}) {
    if (shown(a[list]) != shown(b[list])) __builtin_trap();
  }
  return 0;
}
