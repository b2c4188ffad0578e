#pragma once
// The schedule file as one iCalendar document, for any calendar client.

#include <ctime>
#include <string>

namespace mekuri {

class Console;
class ScheduleFile;
class Zone;

// Writes the document to `console`; a line that no list would show is left
// out and its problem told on `errors` as `mekuri: PATH:LINE: ...`. Returns
// the exit status.
// The times are in `zone`, whose VTIMEZONE is written from its name
// (floating times when it has none); `now` is the time of the DTSTAMPs.
int export_schedule(ScheduleFile& file, const std::string& path, const Zone& zone, std::time_t now,
                    Console& console, Console& errors);

}  // namespace mekuri
