#pragma once
// What is read of a calendar's text before the library sees it: where its
// events and zones stand, and which events may matter to the days asked.
// Most events of a calendar of some years lie in the past; they are passed
// over here, unparsed. Anything this look cannot judge is handed on.

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendars/calendar.h"
#include "civil/day.h"

namespace mekuri {

// One VEVENT that may matter to the days asked, from its BEGIN line to its
// END line.
struct EventBlock {
  std::string text;
  std::size_t line = 0;        // of BEGIN:VEVENT, from 1
  std::size_t start_line = 0;  // of DTSTART, 0 without one
  std::size_t rule_line = 0;   // of the first RRULE, 0 without one
};

struct CalendarText {
  // The events that may have an instance on the days asked, or (when the
  // next start of an important event is asked for) one to come.
  std::vector<EventBlock> events;
  std::map<std::string, std::string> zones;  // TZID -> its VTIMEZONE block
};

// Reads a calendar's text as it comes, cut anywhere: only the VTIMEZONEs and
// the events that may matter are kept, so that memory grows with those, not
// with the file. Days are local midnights; `end` is the day after the last
// one asked. `every_event` keeps every event (the check).
class CalendarScanner {
 public:
  CalendarScanner(const DayRecord& first, const DayRecord& end, bool with_next, bool every_event,
                  std::vector<CalendarProblem>& problems);
  void feed(std::string_view bytes);
  CalendarText finish();

 private:
  // What the quick look gathers of one VEVENT.
  struct Look {
    bool repeats = false;  // RDATE, EXRULE, RECURRENCE-ID or DURATION: always kept
    bool unsure = false;   // something it cannot judge
    bool marked = false;   // PRIORITY or CATEGORIES
    std::optional<std::chrono::sys_days> start, end;
    std::vector<std::string> rules;
  };
  // A line with its line end; `lasting` when it lies in the bytes being fed
  // (not in carry_), so that it may be held there rather than copied.
  void take_line(std::string_view raw, bool lasting);
  // Adds a physical line to the block; false when its logical line has
  // grown too long and is left out, which is then told once.
  bool keep(std::string_view raw, bool folded, bool lasting);
  // A block's lines are held where they were fed, as one run of bytes, and
  // copied into text_ only when the block is kept or the bytes go away: most
  // events are passed over, and are then never copied at all.
  void hold(std::string_view raw, bool lasting);
  void flush();
  void begin_block(std::string_view raw, bool lasting);
  void drop_block();
  std::size_t kept_size() const { return text_.size() + held_size_; }
  void start_event();
  bool needed();

  std::chrono::sys_days from_, to_;
  bool with_next_, every_event_;
  std::vector<CalendarProblem>& problems_;
  CalendarText out_;
  enum class In { nothing, event, zone } in_ = In::nothing;
  bool saw_calendar_ = false;
  std::size_t number_ = 0;
  std::string carry_;  // a line cut by the end of what was fed
  std::string text_;   // the block being read, up to what is held
  const char* held_ = nullptr;
  std::size_t held_size_ = 0;
  std::string zone_id_;
  EventBlock block_;
  Look look_;
  bool watching_fold_ = false;  // whether a fold now would hide a date or a rule
  std::size_t logical_at_ = 0;  // where in text_ the current logical line starts
  std::size_t logical_line_ = 0;
  bool leaving_out_ = false;  // the current logical line is too long
};

// The same of a whole text at once.
CalendarText split_calendar(std::string_view ics, const DayRecord& first, const DayRecord& end,
                            bool with_next, std::vector<CalendarProblem>& problems);

// SUMMARY, and LOCATION after it in full-width parentheses; bytes that are
// no UTF-8 become U+FFFD.
std::string event_text(std::string_view summary, std::string_view location);

// Whether a CATEGORIES value names IMPORTANT (in any case) or 重要.
bool names_important(std::string_view categories);

}  // namespace mekuri
