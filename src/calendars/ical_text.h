#pragma once
// What is read of a calendar's text before the library sees it: where its
// events and zones stand, and which events may matter to the days asked.
// Most events of a calendar of some years lie in the past; they are passed
// over here, unparsed. Anything this look cannot judge is handed on.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "calendars/calendar.h"
#include "civil/day.h"

namespace mekuri {

// One VEVENT, from its BEGIN line to its END line.
struct EventBlock {
  std::size_t begin = 0;  // bytes into the text
  std::size_t size = 0;
  std::size_t line = 0;        // of BEGIN:VEVENT, from 1
  std::size_t start_line = 0;  // of DTSTART, 0 without one
  std::size_t rule_line = 0;   // of the first RRULE, 0 without one
  // Whether it may have an instance on the days asked, or (when the next
  // start of an important event is asked for) one to come.
  bool needed = true;
};

struct CalendarText {
  std::vector<EventBlock> events;
  std::map<std::string, std::string_view> zones;  // TZID -> its VTIMEZONE block
};

// Days are local midnights; `end` is the day after the last one asked.
CalendarText split_calendar(std::string_view ics, const DayRecord& first, const DayRecord& end,
                            bool with_next, std::vector<CalendarProblem>& problems);

// SUMMARY, and LOCATION after it in full-width parentheses; bytes that are
// no UTF-8 become U+FFFD.
std::string event_text(std::string_view summary, std::string_view location);

// Whether a CATEGORIES value names IMPORTANT (in any case) or 重要.
bool names_important(std::string_view categories);

}  // namespace mekuri
