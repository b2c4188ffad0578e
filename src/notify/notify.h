#pragma once
// Reminders before the day's entries, for a run that goes on until it is
// stopped: the alarms of today's and tomorrow's timed entries, each fired
// once per instance of its entry, on time, whatever the clock does between
// them.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "calendars/calendar.h"
#include "civil/day.h"
#include "civil/time_span.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/waiter.h"
#include "lists/lists.h"

namespace mekuri {

// The lead time when the configuration gives none, in minutes.
inline constexpr int default_lead_minutes = 10;

// What a reminder says: the start time and the text; the time left as the
// digest writes it ("あと10分"); critical for an important entry.
struct Reminder {
  std::string start;  // "15:00"
  std::string times;  // "15:00" or "15:00-16:00"
  std::string text;
  std::string body;
  bool important = false;
  std::string summary() const { return start + ' ' + text; }
  // The one line of a terminal, as --next writes it.
  std::string line() const { return times + ' ' + text + ' ' + body + '\n'; }
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // False when it could not be delivered this way (no bus, say): the next
  // way is tried.
  virtual bool send(const Reminder& reminder) = 0;
};

// Each way in turn until one delivers: a way that fails costs no reminder.
class FirstThatDelivers final : public Notifier {
 public:
  explicit FirstThatDelivers(std::vector<Notifier*> ways) : ways_(std::move(ways)) {}
  bool send(const Reminder& reminder) override {
    for (Notifier* way : ways_) {
      if (way != nullptr && way->send(reminder)) return true;
    }
    return false;
  }

 private:
  std::vector<Notifier*> ways_;
};

// The last way: the line on a console (a terminal pane, a log).
class LineNotifier final : public Notifier {
 public:
  explicit LineNotifier(Console& console) : console_(console) {}
  bool send(const Reminder& reminder) override;

 private:
  Console& console_;
};

// A program of the user's, given the summary and the body as its last two
// arguments, never through a shell. `start` runs it and says whether it
// could be started.
class CommandNotifier final : public Notifier {
 public:
  using Start = std::function<bool(const std::vector<std::string>& argv)>;
  CommandNotifier(std::vector<std::string> command, Start start)
      : command_(std::move(command)), start_(std::move(start)) {}
  bool send(const Reminder& reminder) override;

 private:
  std::vector<std::string> command_;
  Start start_;
};

// A timed entry of today or tomorrow, as its alarms are computed from it.
struct AlarmItem {
  std::string text;  // as the lists show it
  std::string_view source;
  TimeSpan span{ClockTime{}};
  DayRecord day;        // the day it starts on (its start's date)
  long long start = 0;  // its start and end, in UTC seconds
  std::optional<long long> end;
  bool important = false;
  std::vector<EventAlarm> own;  // a calendar event's, in place of the lead times
};

// The timed items of the lines' today and tomorrow, starts and ends placed
// in the zone. Items without a time of day have no alarm.
std::vector<AlarmItem> alarm_items(const DigestLines& lines, ScheduleFile& file, const Zone& zone);

// One alarm: when it rings, and for what.
struct Alarm {
  long long at = 0;
  std::size_t item = 0;  // in the plan's items
  std::string key;       // the instance and the moment: fired once
};

// The alarms of a day's items and which have been handled (fired or
// dropped). An alarm is due when the clock passes its time; one due long
// after its time (a suspend, a clock set forward) fires only if its entry
// has not begun, and is dropped otherwise.
class AlarmPlan {
 public:
  // How late an alarm may ring and still be on time.
  static constexpr long long on_time = 60;
  struct Step {
    int sent = 0;
    int dropped = 0;
  };

  // `now` is where the plan starts: what was due before it never rings.
  AlarmPlan(std::vector<int> lead_minutes, const Zone& zone, long long now);
  // The items from now on (an edit, the next day): the alarms move with
  // them; one handled for an instance stays handled.
  void plan(std::vector<AlarmItem> items);
  // The next alarm still to ring, after the last instant seen.
  std::optional<long long> next_at() const;
  // The clock reads `now`: every alarm passed since the last reading rings
  // or is dropped. A clock set back rings nothing until it passes a time
  // again, and nothing handled rings twice.
  Step advance(long long now, Notifier& notifier);
  const std::vector<Alarm>& alarms() const { return alarms_; }

 private:
  Reminder reminder(const AlarmItem& item, long long now) const;

  std::vector<int> leads_;
  const Zone& zone_;
  long long last_;
  std::vector<AlarmItem> items_;
  std::vector<Alarm> alarms_;  // by time
  std::set<std::string> handled_;
};

// The day the loop reads: the items of `today` (and its tomorrow), and the
// folders to watch; nothing when nothing could be read (the last items are
// kept).
struct NotifyDay {
  std::vector<AlarmItem> items;
  std::vector<std::string> folders;
};
using DayReader = std::function<std::optional<NotifyDay>(const DayRecord& today)>;

// Runs until the waiter is told to stop: reads the day, sleeps until the
// next alarm, the next midnight or a change, and rings what is due. Dropped
// alarms are told on `errors`, one line a time. Returns the exit status.
int notify_loop(Clock& clock, Waiter& waiter, Notifier& notifier, const DayReader& read,
                std::vector<int> lead_minutes, Console& errors);

// The message for alarms dropped after a gap.
std::string dropped_message(int count);

}  // namespace mekuri
