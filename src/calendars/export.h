#pragma once
// The schedule file as one iCalendar document, for any calendar client.

#include <ctime>
#include <string>

namespace mekuri {

class CodeLoader;
class Console;
class ScheduleFile;
class Zone;

// Writes the document to `console`; a line that no list would show is left
// out and its problem told on `errors` as `mekuri: PATH:LINE: ...`.
// The times are in `zone`, whose VTIMEZONE is written from its name
// (floating times when it has none); `now` is the time of the DTSTAMPs.
enum class ExportEnd {
  written,
  no_library,    // the iCalendar library could not be loaded: nothing written
  close_failed,  // written, but the schedule file did not close cleanly
};
ExportEnd export_schedule(ScheduleFile& file, const std::string& path, const Zone& zone,
                          std::time_t now, CodeLoader* code, Console& console, Console& errors);

}  // namespace mekuri
