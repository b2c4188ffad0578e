#pragma once
// The three lists the digest prints from the schedule file: the important
// entries still to come, today's entries with the time left, and tomorrow's.
// Each reads the file from its first line and prints as it reads.

#include <string>
#include <string_view>

#include "dates/day.h"
#include "schedule/entry.h"

namespace mekuri {

class Console;
class Pager;
class ScheduleFile;

// Returns last_status: 1 when an entry was listed, 0 otherwise.
int list_important(ScheduleFile& file, Console& console, Pager& pager, const day_record& today,
                   bool quiet);

// The two lines of one listed important entry, its text already decoded.
std::string important_entry_lines(const schedule_entry& entry, std::string_view text);

inline constexpr int day_mode_today = 1;
inline constexpr int day_mode_tomorrow = 2;

// `last_status` is the driver's: today's list starts it at 0, and every
// printed entry leaves its day_mode there.
void list_day(int day_mode, ScheduleFile& file, Console& console, Pager& pager,
              const day_record& day, int& last_status);

int print_day_entry(Console& console, std::string_view entry_text, int day_mode, int start_hour,
                    int start_minute, int end_hour, int end_minute, const day_record& day);

// What today's list says after a start time: minutes or hours and minutes
// until it begins, "実行中" while a range runs, "済" once it is over.
std::string time_left_text(const day_record& now, int start_hour, int start_minute, int end_hour,
                           int end_minute);

}  // namespace mekuri
