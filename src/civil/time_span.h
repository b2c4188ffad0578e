#pragma once
// A time of day and a span of them: a start, and perhaps an end, which may
// fall on a later day. A range whose end is before its start runs past
// midnight; that rule is read here and nowhere else.

#include <compare>
#include <optional>

namespace mekuri {

inline constexpr int minutes_a_day = 24 * 60;

// A time on the wall clock. The file's fields may hold hours past 23 and
// minutes past 59 (the check tells of them); they are kept as written, and
// times compare as their fields do, by hour and then by minute.
struct ClockTime {
  int hour = 0;
  int minute = 0;
  // Where it stands among times, a day later being one more `day_places`:
  // minutes past 59 keep the order of the fields, as a number hhmm does.
  static constexpr int day_places = 2400;
  constexpr int place() const { return hour * 100 + minute; }
  constexpr auto operator<=>(const ClockTime&) const = default;
};

class TimeSpan {
 public:
  constexpr explicit TimeSpan(ClockTime start) : start_(start) {}
  // The night rule: an end before the start is on the next day.
  constexpr TimeSpan(ClockTime start, ClockTime end)
      : start_(start), end_(end), end_days_(end < start ? 1 : 0) {}
  // An end whose day is known: `days_later` calendar days after the start's.
  static constexpr TimeSpan ending_on(ClockTime start, ClockTime end, int days_later) {
    TimeSpan span(start, end);
    span.end_days_ = days_later;
    return span;
  }

  constexpr ClockTime start() const { return start_; }
  constexpr const std::optional<ClockTime>& end() const { return end_; }
  // How many days after the start's day the end falls (0 without an end).
  constexpr int end_days() const { return end_days_; }
  constexpr bool ends_next_day() const { return end_days_ > 0; }

  // Whether it has begun, and whether it still runs, at `now` (a place, as
  // ClockTime::place gives, counted from the start's day: a later day's
  // time is a day's places more). One without an end, or that ends at its
  // start, is over once it begins.
  constexpr bool begun_at(int now) const { return start_.place() <= now; }
  constexpr bool ends_after(int now) const {
    // In long long: a calendar's event may end thousands of years on.
    return end_ && static_cast<long long>(end_days_) * ClockTime::day_places + end_->place() > now;
  }
  constexpr bool runs_at(int now) const { return begun_at(now) && ends_after(now); }

 private:
  ClockTime start_;
  std::optional<ClockTime> end_;
  int end_days_ = 0;
};

}  // namespace mekuri
