#pragma once
// The three lists the digest prints from the schedule file: the important
// entries still to come, today's entries with the time left, and tomorrow's.
// One pass over the file keeps the lines each list shows; the lists then
// print from them with the pauses and counts that reading the file line by
// line would give.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendars/calendar.h"
#include "civil/day.h"
#include "civil/time_span.h"
#include "console/clock.h"
#include "schedule/day_filter.h"
#include "schedule/entry.h"
#include "schedule/reader.h"

namespace mekuri {

class Console;

enum class ListKind { important, today, tomorrow };

// A head holds the longest date field with its mark and comma, and the
// day filter may look as far past a field's start as the reader lets it.
static_assert(ScheduleFile::head_room >= 1 + longest_field + 1,
              "the reader would never offer a line of the longest form");
static_assert(ScheduleFile::look_ahead >= DayFilter::readable,
              "the day filter looks further than the reader lets it");

// Now, as the time left is counted from it: the wall clock, and the zone's
// offsets, so that across a daylight-saving change the minutes left are
// those that will really pass. Without zone rules (a plain DayRecord) the
// offset never changes.
class TimeFrame {
 public:
  // Not explicit: a plain day is a frame whose offset never changes.
  TimeFrame(const DayRecord& now) : now_(now) {}
  TimeFrame(const DayRecord& now, long now_offset, const Zone* zone)
      : now_(now), now_offset_(now_offset), zone_(zone) {}
  const DayRecord& local() const { return now_; }
  // Minutes on the wall clock from now to hh:mm of the day `days` after
  // today, and the minutes that really pass until then.
  int wall_minutes(ClockTime at, int days = 0) const;
  int real_minutes(ClockTime at, int days = 0) const;
  // Where now stands, counted from the day `days_before` today.
  int place(int days_before = 0) const {
    return days_before * ClockTime::day_places + ClockTime{now_.hour, now_.minute}.place();
  }

 private:
  long offset_at(ClockTime at, int days) const;

  DayRecord now_;
  long now_offset_ = 0;
  const Zone* zone_ = nullptr;
  // Whether the offset is now's from the start of today to the end of
  // tomorrow (asked once): then no time of either day needs asking.
  mutable int steady_ = -1;
  // Otherwise the zone's offset at each minute of today and tomorrow, asked
  // once: a list of thousands of entries asks few distinct times.
  mutable std::vector<long> offsets_;
};

// An entry as a list shows it: today's list also shows yesterday's ranges
// past midnight that still run.
struct ListedEntry : ScheduleEntry {
  bool began_yesterday = false;
  std::size_t line = 0;  // its line in the file, from 1
};

// One entry of a list, whichever source it comes from: a line of the file
// (`form`) or a calendar's event (`event`), its times, and where it stands.
// A view, made as a list prints: what it points to outlives only that.
struct ListItem {
  const ListedEntry* form = nullptr;
  const CalendarEntry* event = nullptr;
  std::optional<TimeSpan> span;  // none: no time of day
  // Days before the listed day that it began (a range still running).
  int began_days_before = 0;
  std::string_view source;  // the file's path, or the calendar's
  std::size_t line = 0;

  static ListItem of(const ListedEntry& e, std::string_view source) {
    return {&e, nullptr, span_of(e), e.began_yesterday ? 1 : 0, source, e.line};
  }
  static ListItem of(const CalendarEntry& c) {
    return {nullptr, &c, c.span, c.began_days_before, c.source, c.line};
  }
};

// The lines of the file that the lists show, kept as the file is read.
class DigestLines {
 public:
  // Without `with_important` the important list is not gathered at all.
  DigestLines(const DayRecord& today, bool with_important);

  // What a pass over the file asks of every line that may be an entry:
  // most are ruled out here by the day filter, before anything is parsed.
  bool wants(std::string_view head, std::size_t) {
    std::string_view field = head.substr(0, head.size() - 1);
    const bool important = take_important_mark(field);
    if (!important && !days_.may_fall_on(field)) return false;
    return wants_entry(field, important);
  }
  void take(std::string_view line, std::size_t number);

  // A kept line, as the lists hold it.
  using KeptLine = const char*;
  // After the pass: the lines of one list, in the order of the file.
  struct ShownList {
    std::vector<KeptLine> lines;
  };
  const ShownList& list(ListKind kind) const { return lists_[static_cast<int>(kind)]; }
  // Before each kept line: its length, its number, and whether it began
  // yesterday.
  static constexpr std::size_t kept_header = 2 * sizeof(std::size_t) + 1;
  static std::string_view line(KeptLine kept) {
    std::size_t length;
    std::memcpy(&length, kept, sizeof length);
    return {kept + kept_header, length};
  }
  // A kept line read as an entry (every kept line is one); its views point
  // into the kept line.
  static ListedEntry entry(KeptLine kept);
  // Calls `use` with each item of a list: the file's lines (from `source`),
  // then the calendars' events.
  template <typename Use>
  void for_each_item(ListKind kind, std::string_view source, Use&& use) const {
    for_each_entry(list(kind), [&](const ListedEntry& e) { use(ListItem::of(e, source)); });
    for (const CalendarEntry& c : calendar_list(kind)) use(ListItem::of(c));
  }
  // Calls `use` with each entry of a list, in the order of the file. A large
  // file's kept lines lie far apart in memory: the line a few entries ahead
  // is asked for early, so that it is there when its turn comes.
  template <typename Use>
  static void for_each_entry(const ShownList& list, Use&& use) {
    constexpr std::size_t ahead = 8;
    const std::vector<KeptLine>& kept = list.lines;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i + ahead < kept.size()) {
        // Its length and most lines of text: two cache lines. A prefetch
        // past the chunk's end does nothing.
        __builtin_prefetch(kept[i + ahead]);
        __builtin_prefetch(kept[i + ahead] + 64);
      }
      use(entry(kept[i]));
    }
  }
  const DayRecord& today() const { return today_; }
  const DayRecord& tomorrow() const { return tomorrow_; }
  // Now, with the zone's offsets for the time left (none unless set).
  const TimeFrame& frame() const { return frame_; }
  void set_zone(long now_offset, const Zone* zone) { frame_ = TimeFrame(today_, now_offset, zone); }

  // The calendars' entries, which each list shows after the file's.
  void add_calendars(CalendarDays days) { calendars_ = std::move(days); }
  const std::vector<CalendarEntry>& calendar_list(ListKind kind) const {
    return kind == ListKind::today      ? calendars_.today
           : kind == ListKind::tomorrow ? calendars_.tomorrow
                                        : calendars_.important;
  }

 private:
  // The date field parsed: which lists the line goes to.
  bool wants_entry(std::string_view field, bool important);

  DayRecord today_;
  DayRecord tomorrow_;
  DayRecord yesterday_;
  // Today, tomorrow, and yesterday for its ranges past midnight.
  DayFilter days_;
  TimeFrame frame_;
  bool with_important_;
  unsigned pending_ = 0;  // the lists the line being offered goes to, a bit each
  bool pending_from_yesterday_ = false;
  // Every kept line, its length before it, in chunks that are never moved
  // once written: the lists point into them.
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* free_ = nullptr;
  std::size_t free_size_ = 0;
  std::size_t next_chunk_size_ = 0;
  ShownList lists_[3];
  CalendarDays calendars_;
};

// Reads the whole file once into `lines`.
void gather_lines(ScheduleFile& file, DigestLines& lines);

// An item's text as the lists show it: the file's as its encoding gives it,
// a calendar's made safe to show (in `room`).
std::string_view shown_text(const ListItem& item, ScheduleFile& file, std::string& room);

// Returns whether an entry was listed.
bool list_important(const DigestLines& lines, ScheduleFile& file, Console& console, bool quiet);

// The two lines of one listed important entry, its weekday word (weekday
// shapes; "www#n" for the n-th weekday ones) and its text already decoded
// for display.
void append_important_entry(std::string& out, const ScheduleEntry& entry, std::string_view word,
                            std::string_view text);
std::string important_entry_lines(const ScheduleEntry& entry, std::string_view word,
                                  std::string_view text);
// A calendar's: a full date with its start time.
void append_important_event(std::string& out, const CalendarEntry& entry, std::string_view text);

// Today's list shows the time left; tomorrow's list the times only.
enum class DayMode { today, tomorrow };

// A calendar's text as safe to show as a text of the file.
std::string visible_text(std::string_view text);

// Returns how many entries it printed.
int list_day(DayMode mode, const DigestLines& lines, ScheduleFile& file, Console& console);

// On a terminal, a text that reaches the start time's column is written
// whole and its times go to their columns on the next row.
void print_day_entry(Console& console, std::string_view entry_text, DayMode mode,
                     const std::optional<TimeSpan>& span, const TimeFrame& day,
                     int began_days_before = 0);

// Where an entry of today with a start time stands at `now`. One that began
// on an earlier day (a range past midnight) runs until its end.
enum class EntryState { upcoming, running, done };
EntryState state_of(const TimeFrame& now, const TimeSpan& span, int began_days_before = 0);
// Minutes until it begins (upcoming) or ends (running; on the day of its
// end), 0 once it is done, in real time.
int minutes_left(const TimeFrame& now, const TimeSpan& span, int began_days_before = 0);

// "hh:mm" or "hh:mm-hh:mm", as the day lists show an entry's times.
void append_times(std::string& out, const TimeSpan& span);

// The one line of --next: today's entry that runs now or starts next, with
// its times and the time left, "15:00 母に電話する あと08:12". Entries
// without a time are passed over. Returns false, printing nothing, when
// none is still to come.
bool print_next(const DigestLines& lines, ScheduleFile& file, Console& console);

// What today's list says after a start time: minutes or hours and minutes
// until it begins, "実行中" while a range runs, "済" once it is over.
// Across a daylight-saving change the minutes are those that really pass.
void append_time_left(std::string& out, const TimeFrame& now, const TimeSpan& span,
                      int began_days_before = 0);
std::string time_left_text(const TimeFrame& now, const TimeSpan& span, int began_days_before = 0);

}  // namespace mekuri
