#pragma once
// The schedule file as one iCalendar document, for any calendar client.

#include <ctime>
#include <string>

#include "civil/day.h"

namespace mekuri {

class Console;
class ScheduleFile;

// Writes the document to `console`; a line that no list would show is left
// out and its problem told on `errors` as `mekuri: PATH:LINE: ...`. Returns
// the exit status.
int export_schedule(ScheduleFile& file, const std::string& path, const DayRecord& today,
                    std::time_t now, Console& console, Console& errors);

}  // namespace mekuri
