// The calendar reader, three ways: a file read whole, the same file handed
// over a few bytes at a time, and the file cut into several (at each
// BEGIN:VCALENDAR after the first) in a folder and its subfolder. The whole
// and the pieces must give the same entries and problems, and the folder
// the entries of its files read one by one. The first byte chooses the
// size of the pieces, the day and the zone; the rest is the calendar.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "calendars/calendar.h"
#include "support.h"

using namespace mekuri;
using namespace mekuri::fuzzing;

namespace {

void append_entry(std::string& out, const CalendarEntry& e) {
  out += e.text;
  out += '|' + std::to_string(e.line) + '|' + std::to_string(wall_seconds(e.date));
  if (e.span) {
    out += '|' + std::to_string(e.span->start().place());
    if (e.span->end()) out += '-' + std::to_string(e.span->end()->place());
    out += '+' + std::to_string(e.span->end_days());
  }
  out += '|' + std::to_string(e.began_days_before);
}

// Every entry of each list, one a line, each marked with its list.
std::vector<std::string> entries(const CalendarDays& days) {
  std::vector<std::string> lines;
  const std::vector<CalendarEntry>* lists[] = {&days.today, &days.tomorrow, &days.important};
  for (std::size_t i = 0; i < std::size(lists); ++i) {
    for (const CalendarEntry& e : *lists[i]) {
      std::string line = std::to_string(i) + ':';
      append_entry(line, e);
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

std::string problems(const CalendarDays& days) {
  std::string out;
  for (const auto& file : days.problems) {
    for (const CalendarProblem& p : file.problems) {
      out += std::to_string(p.line) + ':' + p.message + '\n';
    }
  }
  return out;
}

// The calendars of a file: at each BEGIN:VCALENDAR after its start.
std::vector<std::string> cut(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t next = text.find("BEGIN:VCALENDAR", from + 1);
    if (next == std::string::npos || parts.size() == 3) break;
    parts.push_back(text.substr(from, next - from));
    from = next;
  }
  parts.push_back(text.substr(from));
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Input in(data, size);
  const unsigned choice = in.byte();
  const std::string text = in.rest();
  const DayRecord day = fuzz_day(choice / 32);
  At clock = choice & 16 ? london_at(day) : At(day);
  const std::size_t step = 1 + choice % 16 * 4;

  std::string error;
  CalendarReader* reader = ical_reader(&fuzz_code(), error);
  if (reader == nullptr) __builtin_trap();

  MemoryFiles whole;
  whole.add("cal.ics", text);
  const CalendarDays read = read_calendars({"cal.ics"}, whole, *reader, clock, day, true);
  MemoryFiles pieces = whole;
  pieces.step = step;
  const CalendarDays in_pieces = read_calendars({"cal.ics"}, pieces, *reader, clock, day, true);
  if (entries(read) != entries(in_pieces)) __builtin_trap();
  if (problems(read) != problems(in_pieces)) __builtin_trap();

  // The folder against its files read one by one.
  const std::vector<std::string> parts = cut(text);
  MemoryFiles folder;
  folder.add_folder("cals");
  folder.add_folder("cals/sub");
  folder.add("cals/notes.txt", text);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string path = (i % 2 == 0 ? "cals/" : "cals/sub/") + std::to_string(i) + ".ics";
    folder.add(path, parts[i]);
    MemoryFiles alone;
    alone.add(path, parts[i]);
    const std::vector<std::string> one =
        entries(read_calendars({path}, alone, *reader, clock, day, true));
    lines.insert(lines.end(), one.begin(), one.end());
  }
  std::vector<std::string> from_folder =
      entries(read_calendars({"cals"}, folder, *reader, clock, day, true));
  std::sort(lines.begin(), lines.end());
  std::sort(from_folder.begin(), from_folder.end());
  if (lines != from_folder) __builtin_trap();
  return 0;
}
