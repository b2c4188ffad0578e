#include "calendars/export.h"

#include "console/console.h"

namespace mekuri {

int export_schedule(ScheduleFile&, const std::string&, const DayRecord&, std::time_t, Console&,
                    Console&) {
  return 1;
}

}  // namespace mekuri
