// --export=ics read back as a calendar shows what the schedule file shows:
// on today and tomorrow of a day the first byte chooses (in UTC by no name,
// so floating times, or in London's rules), --json of the file and --json
// of an empty file with the export as its calendar list the same entries
// (their texts as shown, times, states and the time left) in either list. The rest
// of the input is the schedule file.

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "console/files.h"
#include "console/utf8.h"
#include "support.h"

using namespace mekuri;
using namespace mekuri::fuzzing;

namespace {

// A list's entries, each as what it shows (its text as the screen shows
// it: the export cannot hold a control character as it stands, so it
// writes the caret notation; the reader takes a value without the spaces
// and tabs around it, so they are left out here too), sorted: the file
// lists its entries in its order, the calendars theirs by start.
// An entry of the file at a time no clock has (the lists show 25:00, 9:85
// or 1:-5 as written, --check tells it, and the export leaves it out and
// says so).
bool off_the_clock(const nlohmann::json& e) {
  for (const char* time : {"start", "end"}) {
    if (!e[time].is_string()) continue;
    const std::string hh_mm = e[time].get<std::string>();
    const int hour = std::stoi(hh_mm);
    const int minute = std::stoi(hh_mm.substr(hh_mm.find(':') + 1));
    if (hour >= 24 || minute < 0 || minute > 59) return true;
  }
  return false;
}

std::vector<std::string> shown(const nlohmann::json& list) {
  std::vector<std::string> out;
  for (const nlohmann::json& e : list) {
    if (off_the_clock(e)) continue;
    nlohmann::json kept = e;
    kept.erase("form");
    kept.erase("source");
    kept.erase("line");
    std::string text;
    append_visible(e["text"].get<std::string>(), text);
    const std::size_t first = text.find_first_not_of(" \t");
    text.erase(0, first == std::string::npos ? text.size() : first);
    text.erase(text.find_last_not_of(" \t") + 1);
    kept["text"] = text;
    // As minutes of the day: the lists write 9:05 with a space where the
    // calendar's reader writes 09:05.
    for (const char* time : {"start", "end"}) {
      if (!e[time].is_string()) continue;
      const std::string hh_mm = e[time].get<std::string>();
      kept[time] = std::stoi(hh_mm) * 60 + std::stoi(hh_mm.substr(hh_mm.find(':') + 1));
    }
    // A range that ends as it starts (12:45-12:45) is an event without a
    // length in iCalendar, which a calendar shows as its start alone.
    if (kept["end"] == kept["start"]) kept["end"] = nullptr;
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
