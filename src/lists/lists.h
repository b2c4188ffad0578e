#pragma once
// The three lists the digest prints from the schedule file: the important
// entries still to come, today's entries with the time left, and tomorrow's.
// Each reads the file from its first line and prints as it reads.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "schedule/entry.h"

namespace mekuri {

class Console;
class Pager;
class ScheduleFile;

// The lines of one day's list, gathered while an earlier pass reads the file,
// so that the day's list need not read all of it again. Past a bound on the
// bytes it keeps it gives up, and the list reads the file itself.
class DayGather {
 public:
  explicit DayGather(const day_record& day) : day_(day) {}
  const day_record& day() const { return day_; }
  void note(std::string_view line, bool falls);
  bool complete() const { return !overflow_; }
  const std::vector<std::string>& lines() const { return lines_; }
  // Whether the file's first line is not in the list: its check is then the
  // only one that sees the count the list starts with.
  bool first_line_unlisted() const { return first_unlisted_; }

 private:
  day_record day_;
  std::vector<std::string> lines_;
  std::size_t bytes_ = 0;
  bool seen_any_ = false;
  bool first_unlisted_ = false;
  bool overflow_ = false;
};

// Offers one line read from the file to every gather.
void gather_line(std::string_view line, std::span<DayGather* const> gathers);
// A pass that only gathers, for a run without the important list.
void gather_days(ScheduleFile& file, std::span<DayGather* const> gathers);

// Returns whether an entry was listed. Every line it reads is offered to the
// gathers too.
bool list_important(ScheduleFile& file, Console& console, Pager& pager, const day_record& today,
                    bool quiet, std::span<DayGather* const> gathers = {});

// The two lines of one listed important entry, its weekday word (weekday
// shapes) and its text already decoded for display.
std::string important_entry_lines(const schedule_entry& entry, std::string_view word,
                                  std::string_view text);

// Today's list shows the time left; tomorrow's list the times only.
enum class day_mode { today, tomorrow };

// Returns how many entries it printed. With a complete gather for the day it
// prints from that and reads nothing.
int list_day(day_mode mode, ScheduleFile& file, Console& console, Pager& pager,
             const day_record& day, const DayGather* gathered = nullptr);

void print_day_entry(Console& console, std::string_view entry_text, day_mode mode, int start_hour,
                     int start_minute, int end_hour, int end_minute, const day_record& day);

// What today's list says after a start time: minutes or hours and minutes
// until it begins, "実行中" while a range runs, "済" once it is over.
std::string time_left_text(const day_record& now, int start_hour, int start_minute, int end_hour,
                           int end_minute);

}  // namespace mekuri
