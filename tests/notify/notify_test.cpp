/*
 * Runs the reminder loop on a simulated clock and compares what it sends, and at which local time,
 * with a table of timelines. TimelineWaiter moves the shared MovingClock instead of sleeping and
 * changes the file text when a happening is due; a reader builds the day's alarms from that text,
 * and RecordingNotifier notes each reminder with the clock's time. The clock and the text are
 * shared by reference, so a change made while waiting is seen by the loop's next reading. The
 * other tests cover the wording of a reminder, falling back from one notifier to the next, and
 * reconnecting to the desktop service.
 */
#include "notify/notify.h"

#include <gtest/gtest.h>

#include <deque>

#include "console/numbers.h"
#include "driver/options.h"
#include "notify/desktop.h"
#include "support.h"

namespace mekuri {
namespace {

using testing::london_zone;
using testing::tokyo_zone;

// A clock that reads whatever instant the timeline has reached.
class MovingClock final : public Clock {
 public:
  MovingClock(const Zone& zone, long long at) : zone_(zone), seconds(at) {}
  ClockReading now() override {
    // The instant, the local time and the offset are all worked out from the same seconds, so one
    // reading cannot disagree with itself.
    return {static_cast<std::time_t>(seconds), local_time(seconds), utc_offset_of(seconds)};
  }
  long utc_offset_of(long long at) const override { return zone_.utc_offset_of(at); }
  std::string name() const override { return zone_.name(); }

 private:
  // Held by reference, so the zone has to outlive the clock.
  const Zone& zone_;

 public:
  // Public because the waiter sets it directly; this is the only way time passes in a timeline.
  long long seconds;
};

// What happens to the machine at a local time: the file edited, the clock
// set, a suspend until a later time.
struct Happening {
  enum Kind { edit, set_clock, suspend } kind;
  const char* at;
  const char* value;  // the file's new text, or the time the clock reads after
};

long long instant(const Zone& zone, const char* local) {
  // The table's times are local to the row's zone, so the same text stands for different instants
  // in Tokyo and London.
  const std::optional<DayRecord> day = parse_at(local);
  EXPECT_TRUE(day) << local;
  return zone.instant_of(*day);
}

// Sleeps by moving the clock: to the next happening when it comes first,
// else to the time asked; past the timeline's end it is told to stop.
class TimelineWaiter final : public Waiter {
 public:
  // The happenings are copied into a queue that is used up as time goes on, while the rows
  // themselves stay unchanged. The clock and the file text are references, so that changes reach
  // the loop and its reader.
  TimelineWaiter(MovingClock& clock, const Zone& zone, std::string& file,
                 const std::vector<Happening>& happenings, long long end)
      : clock_(clock),
        zone_(zone),
        file_(file),
        happenings_(happenings.begin(), happenings.end()),
        end_(end) {}
  void watch(const std::vector<std::string>& folders) override { watched = folders; }
  Woken wait_until(std::optional<long long> target) override {
    ++waits;
    // Just the front of the queue is looked at, so a row has to give its happenings in order of
    // time.
    if (!happenings_.empty()) {
      const Happening h = happenings_.front();
      const long long at = instant(zone_, h.at);
      // A happening at exactly the target time does not come first: the wait ends at the target,
      // and the happening is left for a later call. With no target, the next happening is taken
      // whatever its time.
      if (!target || at < *target) {
        // Removed before it is acted on, so that each happening takes place once.
        happenings_.pop_front();
        // An edit leaves the clock here. The other two kinds then move it on to the time in their
        // value.
        clock_.seconds = at;
        switch (h.kind) {
          case Happening::edit:
            file_ = h.value;
            return Woken::changed;
          // Setting the clock and a suspend both make the time jump, but the loop is told
          // different reasons: here that the clock was set, and after a suspend just that the time
          // has come.
          case Happening::set_clock:
            clock_.seconds = instant(zone_, h.value);
            return Woken::clock_set;
          case Happening::suspend:
            // A timer on the real-time clock that expired during the
            // suspend rings as the machine wakes.
            clock_.seconds = instant(zone_, h.value);
            return Woken::time;
        }
      }
    }
    // A target equal to the end is still reached; only a later one stops the loop. Without a
    // target and with no happenings left nothing could end the wait, so that stops it as well.
    if (!target || *target > end_) return Woken::stop;
    clock_.seconds = *target;
    return Woken::time;
  }
  std::vector<std::string> watched;
  int waits = 0;

 private:
  MovingClock& clock_;
  const Zone& zone_;
  std::string& file_;
  std::deque<Happening> happenings_;
  long long end_;
};

// Each reminder as "hh:mm:ss line", the local time it was sent at; an
// important one marked "!".
class RecordingNotifier final : public Notifier {
 public:
  RecordingNotifier(const MovingClock& clock, const Zone& zone) : clock_(clock), zone_(zone) {}
  bool send(const Reminder& r) override {
    // The time comes from the clock and not from the reminder, so one sent too early or too late
    // shows up as a difference.
    const DayRecord at = zone_.local_time(clock_.seconds);
    // The seconds are taken from the instant itself. This works because the offsets of both zones
    // are whole minutes.
    sent.push_back(format("%02d:%02d:%02d %s%s", at.hour, at.minute,
                          static_cast<int>(clock_.seconds % 60), r.important ? "!" : "",
                          r.line().c_str()));
    // Reminder::line ends with a newline, which is dropped here so that the expected strings can
    // go without it.
    if (!sent.back().empty() && sent.back().back() == '\n') sent.back().pop_back();
    summaries.push_back(r.summary());
    return true;
  }
  std::vector<std::string> sent;
  std::vector<std::string> summaries;

 private:
  const MovingClock& clock_;
  const Zone& zone_;
};

// A calendar's timed event of the day the timeline starts on.
struct Event {
  const char* text;
  ClockTime start;
  ClockTime end;
  // Offsets are in seconds and negative before the point they count from: -900 from a start at
  // 15:00 rings at 14:45, and -300 from an end at 16:00 rings at 15:55.
  std::vector<EventAlarm> alarms;
};

// One run of the loop. The last three fields have defaults, so a row names them only when it needs
// other lead times, calendar events or dropped alarms.
struct Timeline {
  const char* name;
  const Zone* zone;
  const char* start;  // local time --notify starts at
  const char* end;    // the timeline stops after this
  std::string file;
  // An edit matters through the alarm it leads to. Moving an entry from 15:00 to 15:03 at 14:56
  // puts its alarm at 14:53, already past, and nothing rings again. Moving it to 15:30 puts the
  // alarm at 15:20, still ahead, and it does.
  std::vector<Happening> happenings;
  std::vector<std::string> expected;
  // Minutes before the start. With 30, 10 and 0, an entry at 15:00 rings at 14:30, 14:50 and
  // 15:00. The last one says いまから for a plain start time and 実行中 for a range.
  std::vector<int> leads = {10};
  // An event with alarms of its own does not use the lead times. The one at 15:00 with an alarm 15
  // minutes ahead rings at 14:45 and not again at 14:50.
  std::vector<Event> events = {};
  // An alarm is dropped when its entry has begun before the alarm could ring. After a suspend from
  // 14:44 to 14:57, the 14:55 entry is dropped, while the 15:00 entry rings late with three
  // minutes left.
  int dropped = 0;  // alarms told as dropped
};

// The rows are built at the first call, so the zones are not asked for while static objects are
// still being set up. In the London row the clocks skip from 01:00 to 02:00, so from 00:40 to
// 02:10 is 90 minutes by the clock but 30 real ones, and the 30-minute alarm rings at 00:40.
const std::vector<Timeline>& timelines() {
  // 2026-05-01 (a Friday) in Tokyo unless a row says otherwise.
  static const std::vector<Timeline> rows = {
      {"lead times, one at the start",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 16:00",
       "2026/05/01@15:00,歯医者\n#2026/05/01@15:30-16:00,面接\n",
       {},
       {"14:30:00 15:00 歯医者 あと30分", "14:50:00 15:00 歯医者 あと10分",
        "15:00:00 15:00 歯医者 いまから", "15:00:00 !15:30-16:00 面接 あと30分",
        "15:20:00 !15:30-16:00 面接 あと10分", "15:30:00 !15:30-16:00 面接 実行中"},
       {30, 10, 0}},
      {"two entries at one time, in the file's order",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 16:00",
       "2026/05/01@15:00,歯医者\nfri@15:00,電話\n",
       {},
       {"14:50:00 15:00 歯医者 あと10分", "14:50:00 15:00 電話 あと10分"}},
      {"an entry added before its alarm",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 16:00",
       "",
       {{Happening::edit, "2026-05-01 14:30", "2026/05/01@15:00,歯医者\n"}},
       {"14:50:00 15:00 歯医者 あと10分"}},
      {"an entry moved before its alarm",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 16:00",
       "2026/05/01@15:00,歯医者\n",
       {{Happening::edit, "2026-05-01 14:30", "2026/05/01@15:30,歯医者\n"}},
       {"15:20:00 15:30 歯医者 あと10分"}},
      {"an entry deleted before its alarm",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 16:00",
       "2026/05/01@15:00,歯医者\n2026/05/01@15:30,電話\n",
       {{Happening::edit, "2026-05-01 14:30", "2026/05/01@15:30,電話\n"}},
       {"15:20:00 15:30 電話 あと10分"}},
      {"an edit between the alarm and the start rings nothing again",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 16:00",
       "2026/05/01@15:00,歯医者\n",
       {{Happening::edit, "2026-05-01 14:55", "2026/05/01@15:00,歯医者（駅前）\n"},
        {Happening::edit, "2026-05-01 14:56", "2026/05/01@15:03,歯医者（駅前）\n"}},
       {"14:50:00 15:00 歯医者 あと10分"}},
      {"an edit that moves the entry past its alarm rings again",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 16:00",
       "2026/05/01@15:00,歯医者\n",
       {{Happening::edit, "2026-05-01 14:55", "2026/05/01@15:30,歯医者\n"}},
       {"14:50:00 15:00 歯医者 あと10分", "15:20:00 15:30 歯医者 あと10分"}},
      {"the clock set forward: begun entries dropped, the rest rung",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 16:00",
       "2026/05/01@14:45,電話\n2026/05/01@15:00,歯医者\n",
       {{Happening::set_clock, "2026-05-01 14:30", "2026-05-01 14:55"}},
       {"14:55:00 15:00 歯医者 あと5分"},
       {10},
       {},
       1},
      {"the clock set back rings nothing twice",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 16:00",
       "2026/05/01@15:00,歯医者\n2026/05/01@15:10,電話\n",
       {{Happening::set_clock, "2026-05-01 14:52", "2026-05-01 14:40"}},
       {"14:50:00 15:00 歯医者 あと10分", "15:00:00 15:10 電話 あと10分"}},
      {"a suspend across two alarms",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 16:00",
       "2026/05/01@14:55,電話\n2026/05/01@15:00,歯医者\n",
       {{Happening::suspend, "2026-05-01 14:44", "2026-05-01 14:57"}},
       {"14:57:00 15:00 歯医者 あと3分"},
       {10},
       {},
       1},
      {"a range running at the start is not announced",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 16:00",
       "2026/05/01@13:30-15:00,会議\n2026/05/01@14:20,電話\n",
       {},
       {"14:10:00 14:20 電話 あと10分"}},
      {"midnight: tomorrow's early entry, then the new day's",
       &tokyo_zone(),
       "2026-05-01 23:00",
       "2026-05-02 10:00",
       "2026/05/02@00:05,夜食\n2026/05/02@09:00,散歩\n",
       {},
       {"23:55:00 00:05 夜食 あと10分", "08:50:00 09:00 散歩 あと10分"}},
      {"a range past midnight rings once",
       &tokyo_zone(),
       "2026-05-01 23:00",
       "2026-05-02 02:00",
       "2026/05/01@23:30-01:00,夜勤\n",
       {},
       {"23:20:00 23:30-01:00 夜勤 あと10分"}},
      {"across the clocks going forward the minutes are real ones",
       &london_zone(),
       "2026-03-29 00:00",
       "2026-03-29 04:00",
       "2026/03/29@02:10,電話\n",
       {},
       {"00:40:00 02:10 電話 あと30分"},
       {30}},
      {"an event's own alarm before its start, in place of the lead",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 17:00",
       "",
       {},
       {"14:45:00 15:00-16:00 打合せ あと15分"},
       {10},
       {{"打合せ", {15, 0}, {16, 0}, {{EventAlarm::From::start, -900}}}}},
      {"an event's own alarm before its end",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 17:00",
       "",
       {},
       {"15:55:00 15:00-16:00 打合せ 実行中"},
       {10},
       {{"打合せ", {15, 0}, {16, 0}, {{EventAlarm::From::end, -300}}}}},
      {"an event's own alarm at an instant",
       &tokyo_zone(),
       "2026-05-01 14:00",
       "2026-05-01 17:00",
       "",
       {},
       {"14:30:00 15:00-16:00 打合せ あと30分"},
       {10},
       // 2026-05-01 05:30 UTC.
       {{"打合せ", {15, 0}, {16, 0}, {{EventAlarm::From::instant, 1777613400}}}}},
  };
  return rows;
}

TEST(Notify, EachTimelineRingsItsRemindersOnceAndOnTime) {
  for (const Timeline& row : timelines()) {
    SCOPED_TRACE(row.name);
    const Zone& zone = *row.zone;
    MovingClock clock(zone, instant(zone, row.start));
    // A copy, because the waiter overwrites it at each edit while the rows are constant.
    std::string file = row.file;
    TimelineWaiter waiter(clock, zone, file, row.happenings, instant(zone, row.end));
    RecordingNotifier notifier(clock, zone);
    testing::StringSink err_sink;
    testing::ScriptedKeys keys;
    Console errors(err_sink, keys, OutputMode::stream, Encoding::utf8);
    // Kept as a reading's would be: the items point into them.
    std::vector<CalendarEntry> kept;
    // Both are declared outside the reader, so that what a reading returned stays valid after the
    // reader has finished, until the next reading replaces it.
    std::unique_ptr<ScheduleFile> schedule;
    std::optional<DigestLines> lines;
    const DayReader read = [&](const DayRecord& today) -> std::optional<NotifyDay> {
      // Reads the text as it is now, which is how an edit reaches the loop. The old schedule is
      // destroyed here, so lines is built anew straight after it.
      schedule = ScheduleFile::from_bytes(file);
      lines.emplace(today, false);
      // The offset is taken for the time of this reading, because in the London row it changes
      // from zero to one hour.
      lines->set_zone(zone.utc_offset_at(today), &zone);
      gather_lines(*schedule, *lines);
      CalendarDays days;
      for (const Event& e : row.events) {
        CalendarEntry c;
        c.text = e.text;
        c.source = "cal.ics";
        c.date = today;
        c.span = TimeSpan(e.start, e.end);
        c.alarms = e.alarms;
        // The events are of the timeline's first day.
        const DayRecord first = *parse_at(row.start);
        // Compares the date alone, since the time in today moves on with the clock. A reading made
        // after midnight gets no events.
        if (first.year == today.year && first.month == today.month && first.day == today.day) {
          days.today.push_back(c);
        }
      }
      lines->add_calendars(std::move(days));
      return NotifyDay{alarm_items(*lines, *schedule, zone), {"/home/u/.config/mekuri"}};
    };
    // The waiter ends each timeline by returning stop, and the loop then returns 0.
    EXPECT_EQ(notify_loop(clock, waiter, notifier, read, row.leads, errors), 0);
    // The whole list is compared, so a missing, repeated or extra reminder fails, and so does a
    // wrong order.
    EXPECT_EQ(notifier.sent, row.expected);
    // Dropped alarms are told in a single message with their number. In rows without any, nothing
    // at all may be written to the errors.
    EXPECT_EQ(err_sink.text,
              row.dropped > 0 ? "mekuri: " + dropped_message(row.dropped) + "\n" : std::string());
    // The folder to watch is the one that the reader returned with the items.
    EXPECT_EQ(waiter.watched, std::vector<std::string>{"/home/u/.config/mekuri"});
  }
}

TEST(Notify, SummaryIsTheStartAndTheText) {
  Reminder r{"15:00", "15:00-16:00", "面接", "あと10分", true};
  // The summary has just the start, while the line has the whole range, the time left and a
  // newline.
  EXPECT_EQ(r.summary(), "15:00 面接");
  EXPECT_EQ(r.line(), "15:00-16:00 面接 あと10分\n");
}

// A way that cannot deliver (no bus) hands the reminder to the next.
TEST(Notify, AWayThatFailsCostsNoReminder) {
  struct Way : Notifier {
    bool works;
    int calls = 0;
    explicit Way(bool w) : works(w) {}
    // The comma operator counts the call first and then gives the result, so a failed attempt is
    // counted too.
    bool send(const Reminder&) override { return ++calls, works; }
  } bus(false), command(true), out(true);
  // The order of the pointers is the order in which they are tried. The second one delivers, so
  // the third must not be called, or the reminder would appear twice.
  FirstThatDelivers ways({&bus, &command, &out});
  EXPECT_TRUE(ways.send({}));
  EXPECT_EQ(bus.calls, 1);
  EXPECT_EQ(command.calls, 1);
  EXPECT_EQ(out.calls, 0);
}

// The bus as the module's table shows it: a connection that may be
// refused, a call that may fail (the service gone, the bus closed).
struct FakeBus {
  // The state is static because the table holds plain functions and connect gets no argument
  // through which an object could be passed. It is shared, so the test resets it before use.
  static inline bool bus_there = true;
  static inline bool service_answers = true;
  static inline int connects = 0;
  static inline int open = 0;
  static inline std::vector<std::string> calls;
  static void* connect() {
    // A refused connection gives null and is not counted.
    if (!bus_there) return nullptr;
    ++connects;
    ++open;
    // Any non-null pointer will do as the handle, because notify and disconnect do not look at it.
    return &open;
  }
  static bool notify(void*, const char* summary, const char* body, bool critical) {
    // A failed call is not recorded, so calls holds delivered reminders only.
    if (!service_answers) return false;
    calls.push_back(std::string(summary) + '|' + body + (critical ? "|critical" : "|normal"));
    return true;
  }
  static void disconnect(void*) { --open; }
};

// Each step: whether the bus is there and the service answers, whether the
// reminder was delivered, the connections made so far and those open. A
// failed call drops the connection; the next reminder connects again.
TEST(Notify, TheDesktopIsTriedAgainAtEachReminderAfterAFailure) {
  const DesktopTable table{FakeBus::connect, FakeBus::notify, FakeBus::disconnect};
  // The first two fields are set before sending and the other three are checked after it. The
  // number of connects keeps growing over the steps, while open goes back to 0 when a connection
  // is dropped.
  struct Step {
    bool bus_there;
    bool service_answers;
    bool delivered;
    int connects;
    int open;
  };
  const Step steps[] = {
      {false, false, false, 0, 0},  // no session bus yet
      {true, true, true, 1, 1},     // it came: connected once
      {true, true, true, 1, 1},     // the same connection
      {true, false, false, 1, 0},   // the service restarting: dropped
      {true, true, true, 2, 1},     // back: connected again
      {false, false, false, 2, 0},  // the bus gone with the session
      {true, true, true, 3, 1},
  };
  // Set before the notifier exists, so that the counts in the steps start from zero.
  FakeBus::connects = 0;
  FakeBus::open = 0;
  FakeBus::calls.clear();
  {
    // Lives in an inner block, so that it is destroyed before the last check of open connections.
    DesktopNotifier desktop(table);
    const Reminder important{"15:00", "15:00-16:00", "面接", "あと10分", true};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
      const Step& step = steps[i];
      SCOPED_TRACE(i);
      FakeBus::bus_there = step.bus_there;
      FakeBus::service_answers = step.service_answers;
      EXPECT_EQ(desktop.send(important), step.delivered);
      EXPECT_EQ(FakeBus::connects, step.connects);
      EXPECT_EQ(FakeBus::open, step.open);
    }
    // Four of the seven steps deliver. This is an ASSERT because front and back must not be called
    // on an empty vector.
    ASSERT_EQ(FakeBus::calls.size(), 4u);
    EXPECT_EQ(FakeBus::calls.front(), "15:00 面接|あと10分|critical");
    // The last step left the bus and the service working, so this is delivered too. It is not
    // important and goes out as normal.
    EXPECT_TRUE(desktop.send({"9:05", "9:05", "朝会", "いまから", false}));
    EXPECT_EQ(FakeBus::calls.back(), "9:05 朝会|いまから|normal");
  }
  EXPECT_EQ(FakeBus::open, 0) << "the connection outlived the notifier";
}

}  // namespace
}  // namespace mekuri
