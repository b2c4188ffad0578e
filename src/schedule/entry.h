#pragma once
// One line of the schedule file: a date field, a comma, a text. The date
// field's length in bytes picks its shape (and, where two forms share a
// length, a '#' after the weekday word); the classic shapes' fields are read
// exactly as the scanf patterns of the file format read them.

#include <cstddef>
#include <optional>
#include <string_view>

#include "civil/day.h"
#include "civil/time_span.h"
#include "schedule/forms.h"

namespace mekuri {

// The classic shape a date field of this many bytes has, if it reads
// through.
EntryShape shape_of_length(std::size_t length);
// The shape a field that does not read is meant to have, by its length and
// layout: the n-th weekday's where it has '#' after three bytes, else the
// classic one of its length.
EntryShape shape_meant(std::string_view field);

// The week of an n-th weekday entry that means the last of the month.
inline constexpr int last_week = 9;

// Views into the line it was split from: valid until the next line is read.
struct ScheduleEntry {
  bool important = false;
  std::string_view date_field;
  std::string_view entry_text;
  EntryShape shape = EntryShape::none;
  std::string_view weekday_word;
  std::string_view week_text;  // n-th weekday: what stands after the '#'
  int week = 0;                // n-th weekday: 1 to 5, last_week, or 0 when unreadable
  std::string_view month_text;
  int entry_month = 0;  // 0: every month
  int entry_year = 0;
  int entry_day = 0;
  int start_hour = -1;
  int start_minute = -1;
  int end_hour = -1;
  int end_minute = -1;
};

// The '#' that marks an important entry, in front of its date field: taken
// off `field` when it is there. Every reader of a line asks this.
constexpr bool take_important_mark(std::string_view& field) {
  if (field.empty() || field[0] != '#') return false;
  field.remove_prefix(1);
  return true;
}

// Nothing for a line without a comma: it is no entry (a comment, say).
std::optional<ScheduleEntry> split_entry_line(std::string_view line);
// The same into `entry`, as it was made (a line the lists kept, say); false,
// and `entry` as it was, for a line without a comma.
bool split_entry_line(std::string_view line, ScheduleEntry& entry);

// Sets the shape and reads its fields. A field of a shape's length that its
// pattern cannot read through is of EntryShape::none: no half-read entry is shown.
void parse_date_field(ScheduleEntry& entry);

int weekday_index(std::string_view word);
bool falls_on(const ScheduleEntry& entry, const DayRecord& day);
// The first day from `from` on that the entry falls on (with from's time
// of day), found from the form however far ahead it lies; nothing when
// there is none, which a date no calendar has (02/30, 2026/02/29) is known
// to be at once.
std::optional<DayRecord> next_day_on(const ScheduleEntry& entry, const DayRecord& from);
bool still_to_come(const ScheduleEntry& entry, const DayRecord& today);
// The entry's times; none for a form without a time of day.
constexpr std::optional<TimeSpan> span_of(const ScheduleEntry& e) {
  if (e.start_hour < 0) return std::nullopt;
  const ClockTime start{e.start_hour, e.start_minute};
  if (e.end_hour < 0) return TimeSpan(start);
  return TimeSpan(start, {e.end_hour, e.end_minute});
}

// scanf's "%d" on text[pos...]: white space, a sign, digits. Returns false,
// like a matching failure, when no digit follows. Values beyond long's
// range saturate and are then narrowed to int, as glibc stores them.
bool scan_decimal(std::string_view text, std::size_t& pos, int& out);

}  // namespace mekuri
