/*
 * Turns timed list items into alarms and rings them as the clock moves. alarm_items places starts
 * and ends in UTC seconds, AlarmPlan::plan expands them into moments sorted by time, and advance
 * rings or drops those passed since last_, the previous reading. notify_loop drives this: it plans
 * again after a change or on a new date, then advances, then asks next_at how long to wait.
 * handled_ outlives each replanning, so rereading the same entries does not ring them again.
 */
#include "notify/notify.h"

#include <algorithm>

#include "console/numbers.h"

namespace mekuri {

namespace {

long long days_between(const DayRecord& from, const DayRecord& to) {
  return (to_sys_days(to) - to_sys_days(from)).count();
}

// The instant of a time of day on a day, the file's hours past 23 counted
// on into the next.
long long instant_at(const Zone& zone, const DayRecord& day, ClockTime at, int days_later = 0) {
  // The zone is applied to the finished sum, not to midnight, so a change of offset during the day
  // does not shift the result. A time of 25:30 is 25 * 3600 + 30 * 60 = 91800 seconds past
  // midnight, 01:30 of the next day.
  const long long wall =
      wall_seconds(start_of_day(day)) + days_later * 86400LL + at.hour * 3600LL + at.minute * 60LL;
  return zone.instant_of(from_wall_seconds(wall));
}

std::string two_digit_time(ClockTime t) {
  std::string out;
  append_times(out, TimeSpan(t));
  return out;
}

}  // namespace

std::vector<AlarmItem> alarm_items(const DigestLines& lines, ScheduleFile& file, const Zone& zone) {
  std::vector<AlarmItem> items;
  std::string room;
  auto take = [&](const DayRecord& listed, const ListItem& item) {
    if (!item.span) return;
    AlarmItem a;
    a.text = std::string(shown_text(item, file, room));
    a.source = item.source;
    a.span = *item.span;
    // An item listed today may have begun earlier: with began_days_before at 1 this is yesterday,
    // and both start and end are counted from there.
    a.day = start_of_day(add_days(listed, -item.began_days_before));
    a.start = instant_at(zone, a.day, a.span.start());
    if (a.span.end()) a.end = instant_at(zone, a.day, *a.span.end(), a.span.end_days());
    // An item without a form must have an event, which is read here without a null check.
    a.important = item.form != nullptr ? item.form->important : item.event->important;
    if (item.event != nullptr) a.own = item.event->alarms;
    items.push_back(std::move(a));
  };
  lines.for_each_item(ListKind::today, {}, [&](const ListItem& i) { take(lines.today(), i); });
  lines.for_each_item(ListKind::tomorrow, {},
                      [&](const ListItem& i) { take(lines.tomorrow(), i); });
  return items;
}

AlarmPlan::AlarmPlan(std::vector<int> lead_minutes, const Zone& zone, long long now)
    : leads_(std::move(lead_minutes)), zone_(zone), last_(now) {}

void AlarmPlan::plan(std::vector<AlarmItem> items) {
  items_ = std::move(items);
  alarms_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const AlarmItem& item = items_[i];
    std::vector<long long> times;
    if (item.own.empty()) {
      for (const int lead : leads_) times.push_back(item.start - lead * 60LL);
    }
    for (const EventAlarm& own : item.own) {
      switch (own.from) {
        case EventAlarm::From::start:
          times.push_back(item.start + own.seconds);
          break;
        case EventAlarm::From::end:
          // An event without an end has its alarm counted from the start instead.
          times.push_back(item.end.value_or(item.start) + own.seconds);
          break;
        case EventAlarm::From::instant:
          // Here seconds is itself the moment in UTC, not an offset, so nothing is added.
          times.push_back(own.seconds);
          break;
      }
    }
    std::sort(times.begin(), times.end());
    // unique drops only neighbours, so the sort has to come first. Leads of 10, 5 and 10 minutes
    // leave two moments.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    // The instance: where it comes from, what it says and when it starts.
    // An edit that changes any of them makes another instance.
    std::string instance =
        std::string(item.source) + '\n' + item.text + '\n' + std::to_string(item.start) + '\n';
    for (const long long at : times) {
      alarms_.push_back({at, i, instance + std::to_string(at)});
    }
  }
  // Stable, so alarms of the same moment ring in the order of their items.
  std::stable_sort(alarms_.begin(), alarms_.end(),
                   [](const Alarm& a, const Alarm& b) { return a.at < b.at; });
  // What was handled for instances long over is never asked again.
  std::erase_if(handled_, [&](const std::string& key) {
    // The key ends with a newline and the alarm's moment, so the last newline is the one to cut
    // at, even if the text holds others.
    const std::size_t cut = key.rfind('\n');
    return std::stoll(key.substr(cut + 1)) < last_ - 3 * 86400LL;
  });
}

std::optional<long long> AlarmPlan::next_at() const {
  for (const Alarm& a : alarms_) {
    // The same bounds as in advance, where a moment equal to last_ has already passed. The list is
    // sorted, so the first match is the earliest.
    if (a.at > last_ && !handled_.contains(a.key)) return a.at;
  }
  return std::nullopt;
}

AlarmPlan::Step AlarmPlan::advance(long long now, Notifier& notifier) {
  Step step;
  if (now <= last_) {
    // Set back (or not moved): the times passed again ring only if they
    // were never handled.
    last_ = now;
    return step;
  }
  for (const Alarm& a : alarms_) {
    if (a.at <= last_ || a.at > now || handled_.contains(a.key)) continue;
    // Marked whether it then rings or is dropped, so a clock set back and passing this moment
    // again neither rings nor counts it twice.
    handled_.insert(a.key);
    const AlarmItem& item = items_[a.item];
    // For an entry at 15:00 with its alarm at 14:50, a wake at 14:55 is late but still rings,
    // while one at 15:05 drops it. An alarm at the start itself rings until 15:01.
    if (now - a.at <= on_time || now < item.start) {
      notifier.send(reminder(item, now));
      ++step.sent;
    } else {
      ++step.dropped;
    }
  }
  last_ = now;
  return step;
}

Reminder AlarmPlan::reminder(const AlarmItem& item, long long now) const {
  Reminder r;
  r.start = two_digit_time(item.span.start());
  append_times(r.times, item.span);
  r.text = item.text;
  r.important = item.important;
  const long offset = zone_.utc_offset_of(now);
  const TimeFrame frame(zone_.local_time(now), offset, &zone_);
  const long long ahead = days_between(start_of_day(frame.local()), item.day);
  if (ahead <= 0) {
    // ahead is zero or negative here; for an item that began yesterday it is -1, and 1 is passed
    // on as the days since it began.
    r.body = time_left_text(frame, item.span, static_cast<int>(-ahead));
    if (!r.body.empty() && r.body.back() == '\n') r.body.pop_back();
    // A time with no end is over, to the digest, once it begins; the
    // reminder at its start says that it begins.
    if (r.body == "済" && now - item.start < 60) r.body = "いまから";
  } else {
    // Tomorrow's: the minutes that really pass until it, written as the
    // digest writes a time left.
    const long long minutes = std::max(0LL, (item.start - (now - now % 60)) / 60);
    // now was cut to its whole minute: at 23:50:40 an entry at 00:15 is 25 minutes off, and one at
    // 09:00 is 550, written as 09:10.
    r.body = minutes < 60 ? format("あと%lld分", minutes)
                          : format("あと%02lld:%02lld", minutes / 60, minutes % 60);
  }
  return r;
}

bool LineNotifier::send(const Reminder& reminder) {
  console_.print(reminder.line());
  return console_.flush();
}

bool CommandNotifier::send(const Reminder& reminder) {
  if (command_.empty() || !start_) return false;
  // A copy, so the arguments of one reminder do not pile up on the next.
  std::vector<std::string> argv = command_;
  argv.push_back(reminder.summary());
  argv.push_back(reminder.body);
  return start_(argv);
}

std::string dropped_message(int count) {
  return format("時計が飛んだあいだに過ぎて、もう始まった予定のお知らせを %d 件飛ばしたわ。",
                count);
}

int notify_loop(Clock& clock, Waiter& waiter, Notifier& notifier, const DayReader& read,
                std::vector<int> lead_minutes, Console& errors) {
  ClockReading now = clock.now();
  DayRecord today = start_of_day(now.local);
  AlarmPlan plan(std::move(lead_minutes), clock, now.seconds);
  auto reload = [&] {
    if (std::optional<NotifyDay> day = read(today)) {
      waiter.watch(day->folders);
      plan.plan(std::move(day->items));
    }
  };
  reload();
  for (;;) {
    const long long midnight = clock.instant_of(add_days(today, 1));
    const std::optional<long long> next = plan.next_at();
    const Waiter::Woken woken = waiter.wait_until(next ? std::min(*next, midnight) : midnight);
    if (woken == Waiter::Woken::stop) break;
    now = clock.now();
    const DayRecord day = start_of_day(now.local);
    // A difference in either direction counts, so a clock set back over midnight also rereads the
    // day.
    if (woken == Waiter::Woken::changed || days_between(day, today) != 0) {
      today = day;
      reload();
    }
    // Comes after any reload, so the fresh items ring. The plan still holds the previous reading,
    // so alarms that fell due during the wait are within its range.
    const AlarmPlan::Step step = plan.advance(now.seconds, notifier);
    if (step.dropped > 0) {
      tell(errors, dropped_message(step.dropped));
      errors.flush();
    }
  }
  return 0;
}

}  // namespace mekuri
