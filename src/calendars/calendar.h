#pragma once
// Calendars beside the schedule file: iCalendar files and folders of them.
// What the library reads is turned into plain values here (texts, civil
// days and times in the run's local zone), and the lists compute on those.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "civil/day.h"
#include "civil/time_span.h"
#include "console/clock.h"
#include "console/files.h"

namespace mekuri {

class CodeLoader;

// One instance of an event in local time. The end is exclusive; an all-day
// instance has midnights at both ends.
struct EventInstance {
  DayRecord start;
  DayRecord end;
  bool all_day = false;
};

// A reminder an event asks for (its VALARMs that display or sound): so
// many seconds from its start or its end (negative: before), or an instant.
struct EventAlarm {
  enum class From { start, end, instant };
  From from = From::start;
  long long seconds = 0;  // the offset, or the instant in UTC seconds
  constexpr bool operator==(const EventAlarm&) const = default;
};

// One event as read, with what the days asked need of it.
struct CalendarEvent {
  std::string text;  // SUMMARY, and LOCATION in full-width parentheses
  bool important = false;
  std::vector<EventAlarm> alarms;
  std::size_t line = 0;                 // where its BEGIN:VEVENT stands
  std::vector<EventInstance> covering;  // the instances that cover a day asked
  // The important event's first instance that starts on the first day asked
  // or later: `has_next` says whether there is one.
  bool has_next = false;
  EventInstance next;
};

struct CalendarProblem {
  std::size_t line = 0;  // 0: the file as a whole
  std::string message;
};

// One file read for `days` local days from `first`.
struct CalendarReading {
  std::vector<CalendarEvent> events;
  std::vector<CalendarProblem> problems;
};

// The door to the iCalendar library: the text of one file in, plain values
// out, their local times in `zone`. Tests may give a reader of their own.
class CalendarReader {
 public:
  virtual ~CalendarReader() = default;
  // `every_event`: every event is parsed, whatever its days (the check).
  virtual CalendarReading read(std::string_view ics, const Zone& zone, const DayRecord& first,
                               int days, bool with_next, bool every_event = false) = 0;
  // The same from a file, read whole first; `problem` says why it could not
  // be read (it is then told instead of the file's own problems).
  CalendarReading read_from(ByteSource& source, const Zone& zone, const DayRecord& first, int days,
                            bool with_next, bool every_event, std::string& problem);
  // A folder is about to be listed and its files read: what the reader
  // needs may be made ready meanwhile.
  virtual void folder_ahead() {}

  // What a reader may make of a file's text alone, before the run's zone
  // and the library are at hand: on whichever thread read the file, beside
  // others (it touches nothing but the text, and what it no longer needs
  // is let go on that thread). read_looked() finishes it with the zone.
  class Looked {
   public:
    virtual ~Looked() = default;
    bool needs_library = false;  // finishing it may wait for the library
    std::size_t size = 0;        // about how many bytes it holds
  };
  // False when nothing is done ahead: read() is then given the text. Else
  // `looked` holds what is to be finished, or null when the file gives
  // nothing at all (no event, no problem), as most files of a folder do.
  virtual bool look(std::string_view ics, const DayRecord& first, int days, bool with_next,
                    bool every_event, std::unique_ptr<Looked>& looked) const {
    (void)ics, (void)first, (void)days, (void)with_next, (void)every_event, (void)looked;
    return false;
  }
  // Finishes `looked` here and now, beside other threads doing the same,
  // when the library is at hand (waited for with `wait`); read_looked()
  // then hands back what it gave. False, with nothing done, while the
  // library loads, or where finishing waits for read_looked().
  virtual bool finish_ahead(Looked& looked, const Zone& zone, bool wait) const {
    (void)looked, (void)zone, (void)wait;
    return false;
  }
  virtual CalendarReading read_looked(Looked& looked, const Zone& zone) {
    (void)looked, (void)zone;
    return {};
  }
  // Whether finishing a file that needs the library would now wait for its
  // load, which a file that does not may pass meanwhile.
  virtual bool loading() const { return false; }
};

// The reader that the iCalendar library stands behind, loaded on the first
// call; null, with `error` set, when the library cannot be loaded.
CalendarReader* ical_reader(CodeLoader* code, std::string& error);

// The same reader, loaded when first needed, or on a thread of its own
// while a folder is listed and read: the library and the Unicode libraries
// under it take as long to load as a folder of some hundred files takes to
// list and read. A file none of whose events can matter to the days asked
// is looked over without the library; the first one that has such an
// event waits for it. (One big file gains nothing: its look is over before
// the load, which only slows it down.)
class LoadingReader : public CalendarReader {
 public:
  explicit LoadingReader(CodeLoader* code) : code_(code) {}
  ~LoadingReader() override;
  void folder_ahead() override;
  bool look(std::string_view ics, const DayRecord& first, int days, bool with_next,
            bool every_event, std::unique_ptr<Looked>& looked) const override;
  CalendarReading read_looked(Looked& looked, const Zone& zone) override;
  bool finish_ahead(Looked& looked, const Zone& zone, bool wait) const override;
  bool loading() const override { return state_.load(std::memory_order_acquire) == started; }
  LoadingReader(const LoadingReader&) = delete;
  LoadingReader& operator=(const LoadingReader&) = delete;
  // Empty, with nothing read, once the load has failed: `loaded` says why.
  CalendarReading read(std::string_view ics, const Zone& zone, const DayRecord& first, int days,
                       bool with_next, bool every_event = false) override;
  // Waits for the load; null, with `error` set, when it failed.
  CalendarReader* loaded(std::string& error);

 private:
  // The loaded reader, once the load has ended (null when it failed),
  // without waiting: null while it loads.
  CalendarReader* at_hand(bool wait) const;

  CodeLoader* code_;
  // A plain thread, not std::async: a future would bring its library's
  // start-up into every run of the program.
  std::thread loading_;
  enum : int { not_started, started, ended };
  mutable std::atomic<int> state_{not_started};
  std::string error_;
  CalendarReader* reader_ = nullptr;  // written before `state_` says ended
};

// A folder's entries in the order they are read in: by their names, as
// strings compare (byte by byte).
void sort_by_name(std::vector<FolderEntry>& entries);

// An entry of a list, as a schedule entry is shown.
struct CalendarEntry {
  std::string text;         // as read: made visible when it is shown
  std::string_view source;  // the calendar's path, as given
  std::size_t line = 0;
  DayRecord date;  // the day it is listed on (important: its next start)
  // Its times (none: all day); the end on the day it really ends.
  std::optional<TimeSpan> span;
  // How many days before `date` a timed instance began that still runs.
  int began_days_before = 0;
  bool important = false;
  std::vector<EventAlarm> alarms;  // its own reminders, in place of the defaults
};

// What the calendars give the lists, and their problems by file.
struct CalendarDays {
  std::vector<CalendarEntry> today;
  std::vector<CalendarEntry> tomorrow;
  std::vector<CalendarEntry> important;
  struct FileProblems {
    std::string path;
    std::vector<CalendarProblem> problems;
  };
  std::vector<FileProblems> problems;
  // Keeps the paths the entries' sources point into.
  std::vector<std::unique_ptr<std::string>> paths;
};

// The entries an event gives on `day`: an all-day instance, one that starts
// on it with its times (its end on the day it really ends). A timed one that
// began on an earlier day is as a range of the file that runs past
// midnight: on today's list (`now`, its day and time, given) while it still
// runs, with its times; on another day's only when it runs through all of
// that day, without them. In order of start, those without a time first.
std::vector<CalendarEntry> entries_on(const std::vector<CalendarEvent>& events,
                                      const DayRecord& day, std::string_view source,
                                      bool is_today = false);
// Sorts the entries of several calendars into one list's order.
void sort_day_entries(std::vector<CalendarEntry>& entries);

// The important list's entries: each important event at its next start.
std::vector<CalendarEntry> important_entries(const std::vector<CalendarEvent>& events,
                                             std::string_view source);

// Files bigger than this are told about and not read: a calendar of a few
// years is some megabytes.
inline constexpr long long largest_calendar = 32LL * 1024 * 1024;
std::string too_big_message();

// A line longer than these is left out of what the library reads, and
// told: with its folds, for the copies the library makes of it; between two
// line ends, for the library's own line reader, whose time grows with the
// square of that length (a 30 MB line: two minutes). A calendar's lines are
// seldom longer than a description; an attachment written inline is the
// one that gets here, and it is folded.
inline constexpr std::size_t longest_calendar_line = 1024 * 1024;
inline constexpr std::size_t longest_unfolded_line = 256 * 1024;

// The files of a folder held while the library loads hold at most about
// this much between them (the next starts of important events may be
// many); past it, the next one waits for the load.
inline constexpr std::size_t most_held_bytes = 8 * 1024 * 1024;

// Reads each path (an .ics file, or a folder whose .ics files, in it and in
// its subfolders, are read) for today and tomorrow. Nothing is written.
// A path that cannot be read or a file with problems is in `problems`.
CalendarDays read_calendars(const std::vector<std::string>& paths, FileSystem& files,
                            CalendarReader& reader, const Zone& zone, const DayRecord& today,
                            bool with_important, bool every_event = false);

// The line of the program's own messages for one file: its first problem,
// and how many more --check shows.
std::string problem_summary(const std::string& path, const std::vector<CalendarProblem>& problems);

}  // namespace mekuri
