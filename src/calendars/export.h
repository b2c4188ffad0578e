#pragma once
// The schedule file as one iCalendar document, for any calendar client.

#include <ctime>
#include <string>

namespace mekuri {

class CodeLoader;
class Console;
class ScheduleFile;

// Writes the document to `console`; a line that no list would show is left
// out and its problem told on `errors` as `mekuri: PATH:LINE: ...`. Returns
// the exit status.
// `zone` is the local zone's name ("" for floating times), `now` the time
// of the document's DTSTAMPs.
int export_schedule(ScheduleFile& file, const std::string& path, const std::string& zone,
                    std::time_t now, CodeLoader* code, Console& console, Console& errors);

}  // namespace mekuri
