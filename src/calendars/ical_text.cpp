/*
 * Cuts iCalendar bytes, fed in chunks of any size, into the raw texts of time zones and events,
 * and drops events that a cheap look at their dates shows to lie outside the days asked. feed()
 * cuts out lines and hands them to take_line(), a state machine that is outside a block, in a zone
 * or in an event. While a block is open, keep() gathers its bytes and the look notes dates and
 * rules; at END:VEVENT needed() decides from those notes. An event the look can't judge is kept.
 * Feed everything first, then call finish() once, since it moves the result out.
 */
#include "calendars/ical_text.h"

#include <chrono>
#include <optional>

#include "console/numbers.h"
#include "console/utf8.h"

namespace mekuri {

namespace {

// ASCII only and independent of the locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Only the line is raised to capitals, so `name` must be given in capitals. The character after it
// must end the name: "DTSTART;VALUE=DATE:20240701" matches DTSTART, "DTSTARTX:1" does not.
bool is_name(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (upper(line[i]) != name[i]) return false;
  }
  return line.size() == name.size() || line[name.size()] == ';' || line[name.size()] == ':';
}

// Compares the whole line without regard to ASCII case, after dropping blanks at its end; `exact`
// must be in capitals.
bool is_line(std::string_view line, std::string_view exact) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.size() != exact.size()) return false;
  for (std::size_t i = 0; i < exact.size(); ++i) {
    if (upper(line[i]) != exact[i]) return false;
  }
  return true;
}

// The day of a DATE or DATE-TIME value: its first eight digits.
std::optional<std::chrono::sys_days> day_of_value(std::string_view value) {
  // Checked first because the loop below reads eight characters without looking at the size again.
  // A time after the date is ignored.
  if (value.size() < 8) return std::nullopt;
  int digits[8];
  for (std::size_t i = 0; i < 8; ++i) {
    if (value[i] < '0' || value[i] > '9') return std::nullopt;
    digits[i] = value[i] - '0';
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const unsigned month = static_cast<unsigned>(digits[4] * 10 + digits[5]);
  const unsigned day = static_cast<unsigned>(digits[6] * 10 + digits[7]);
  const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month),
                                        std::chrono::day(day)};
  // Refuses dates such as 20240230, which have eight digits but no day to convert to.
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd);
}

// The same of a property line: its value after the line's last colon.
std::optional<std::chrono::sys_days> day_of(std::string_view line) {
  // The last colon, because a quoted parameter before the value may hold colons of its own.
  const std::size_t colon = line.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return day_of_value(line.substr(colon + 1));
}

// A rule as the quick look reads it, when it is one whose days it can
// judge: FREQ (daily to yearly), INTERVAL, COUNT, UNTIL, WKST, and a plain
// BYDAY of a weekly rule that repeats every week. Any other part (BYMONTHDAY,
// BYSETPOS, an hourly rule...) leaves the event to the library.
struct SimpleRule {
  enum class Freq { daily, weekly, monthly, yearly } freq = Freq::daily;
  long long interval = 1;
  // 0 means no COUNT was given; read_rule() refuses a written COUNT below 1.
  long long count = 0;
  std::optional<std::chrono::sys_days> until;
  unsigned weekdays = 0;  // BYDAY, a bit per day from Sunday; 0: none
  int week = 0;           // a monthly BYDAY's one n-th weekday: 1 to 4, or -1 for the last
};

// Nothing means that the rule can't be judged, not that it has no instances; needed() then keeps
// the event. Names and values are compared in capitals only, so a rule in small letters also ends
// up there.
std::optional<SimpleRule> read_rule(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view rule = line.substr(colon + 1);
  SimpleRule r;
  bool has_freq = false;
  auto number = [](std::string_view v) {
    long long n = 0;
    for (const char c : v) {
      // The size is tested before the next digit is taken, so n can't overflow: 10000000 still
      // passes, 10000010 gives -1. The callers turn -1 away with their tests for less than 1.
      if (c < '0' || c > '9' || n > 1000000) return -1LL;
      n = n * 10 + (c - '0');
    }
    return v.empty() ? -1LL : n;
  };
  while (!rule.empty()) {
    const std::size_t semi = rule.find(';');
    const std::string_view part = rule.substr(0, semi);
    rule = semi == std::string_view::npos ? std::string_view{} : rule.substr(semi + 1);
    const std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view name = part.substr(0, eq), value = part.substr(eq + 1);
    if (name == "FREQ") {
      static constexpr std::pair<std::string_view, SimpleRule::Freq> freqs[] = {
          {"DAILY", SimpleRule::Freq::daily},
          {"WEEKLY", SimpleRule::Freq::weekly},
          {"MONTHLY", SimpleRule::Freq::monthly},
          {"YEARLY", SimpleRule::Freq::yearly}};
      for (const auto& [word, freq] : freqs) {
        if (value == word) r.freq = freq, has_freq = true;
      }
      if (!has_freq) return std::nullopt;
    } else if (name == "INTERVAL") {
      r.interval = number(value);
      if (r.interval < 1) return std::nullopt;
    } else if (name == "COUNT") {
      r.count = number(value);
      if (r.count < 1) return std::nullopt;
    } else if (name == "UNTIL") {
      r.until = day_of_value(value);
      if (!r.until) return std::nullopt;
    } else if (name == "BYDAY") {
      static constexpr std::string_view codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
      // One n-th weekday: "2TU", "-1FR".
      std::string_view days = value;
      if (value.size() == 3 && value[0] >= '1' && value[0] <= '4') {
        r.week = value[0] - '0';
        days = value.substr(1);
      } else if (value.size() == 4 && value.substr(0, 2) == "-1") {
        r.week = -1;
        days = value.substr(2);
      }
      // Codes stand three characters apart: "MO,WE" is read at 0 and 3, and 6 ends the loop. The
      // `<=` lets an empty list or a trailing comma through to an empty code, which matches no day
      // and refuses the rule.
      for (std::size_t at = 0; at <= days.size(); at += 3) {
        const std::string_view code = days.substr(at, 2);
        unsigned bit = 0;
        for (unsigned d = 0; d < 7; ++d) {
          if (code == codes[d]) bit = 1u << d;
        }
        if (bit == 0 || (at + 2 < days.size() && days[at + 2] != ',')) return std::nullopt;
        r.weekdays |= bit;
      }
    } else if (name != "WKST") {
      return std::nullopt;
    }
  }
  if (!has_freq) return std::nullopt;
  // Which weeks a weekly rule with days and an interval keeps depends on its
  // week start: left to the library.
  const bool weekly_days = r.freq == SimpleRule::Freq::weekly && r.interval == 1 && r.week == 0;
  // Days are accepted for a weekly rule of interval 1 or one numbered weekday of a monthly rule.
  // "FREQ=MONTHLY;BYDAY=2TU" passes; "FREQ=MONTHLY;BYDAY=MO" and "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO"
  // are refused.
  const bool nth_weekday = r.freq == SimpleRule::Freq::monthly && r.week != 0;
  if (r.weekdays != 0 && !weekly_days && !nth_weekday) return std::nullopt;
  return r;
}

// The latest day the rule can start an instance on; nothing for a rule
// without an end. Instances come at least once a period.
std::optional<std::chrono::sys_days> last_start(const SimpleRule& r, std::chrono::sys_days start) {
  if (r.until) return r.until;
  if (r.count == 0) return std::nullopt;
  // Indexed by Freq, so the order must follow the enum; months and years count with their longest
  // length. Ten instances every second week give 10 * 2 * 7 = 140 days after the start.
  static constexpr long long period_days[] = {1, 7, 31, 366};
  return start + std::chrono::days(r.count * r.interval * period_days[static_cast<int>(r.freq)]);
}

// Whether the rule may start an instance on `day` (in its own zone).
bool may_start_on(const SimpleRule& r, std::chrono::sys_days start, std::chrono::sys_days day) {
  if (day < start) return false;
  const std::chrono::year_month_day s{start}, d{day};
  const long long days = (day - start).count();
  // Calendar months from the start's month to the day's, whatever the days within them: 31 January
  // to 1 February is 1.
  const long long months = (static_cast<int>(d.year()) - static_cast<int>(s.year())) * 12LL +
                           (static_cast<int>(static_cast<unsigned>(d.month())) -
                            static_cast<int>(static_cast<unsigned>(s.month())));
  switch (r.freq) {
    case SimpleRule::Freq::daily:
      return days % r.interval == 0;
    case SimpleRule::Freq::weekly:
      // c_encoding() counts from Sunday as 0, the same order as the bits read_rule() sets.
      if (r.weekdays != 0) return (r.weekdays >> std::chrono::weekday(day).c_encoding()) & 1u;
      return days % (7 * r.interval) == 0;
    case SimpleRule::Freq::monthly: {
      if (months % r.interval != 0) return false;
      // A start on the 31st thus matches nothing in shorter months, as iCalendar skips such dates.
      if (r.week == 0) return d.day() == s.day();
      const unsigned dom = static_cast<unsigned>(d.day());
      // The n-th weekday lies in the n-th run of seven days: for the 9th, (9 - 1) / 7 + 1 = 2. The
      // last one lies in the month's final seven days, 25 to 31 in a month of 31.
      const bool in_week = r.week > 0
                               ? (dom - 1) / 7 + 1 == static_cast<unsigned>(r.week)
                               : dom + 7 > static_cast<unsigned>(
                                               std::chrono::year_month_day_last(
                                                   d.year(), std::chrono::month_day_last(d.month()))
                                                   .day());
      return in_week && ((r.weekdays >> std::chrono::weekday(day).c_encoding()) & 1u);
    }
    case SimpleRule::Freq::yearly:
      // The month is equal by then, so `months` is a multiple of 12 and the division gives whole
      // years.
      return d.month() == s.month() && d.day() == s.day() && (months / 12) % r.interval == 0;
  }
  return true;
}

}  // namespace

CalendarScanner::CalendarScanner(const DayRecord& first, const DayRecord& end, bool with_next,
                                 bool every_event, std::vector<CalendarProblem>& problems)
    // A zone's offset moves a day by at most one either way: the days from
    // the one before the first to the one after the last (`end` is past it).
    : from_(to_sys_days(first) - std::chrono::days(1)),
      to_(to_sys_days(end)),
      with_next_(with_next),
      every_event_(every_event),
      problems_(problems) {}

void CalendarScanner::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t feed = bytes.find('\n');
    if (feed == std::string_view::npos) {
      // This path leaves the function too, so the held run must be copied before the caller's
      // bytes go away.
      flush();
      carry_ += bytes;
      return;
    }
    if (carry_.empty()) {
      // A line that lies whole in `bytes` is passed as lasting: it may be pointed at until this
      // call ends.
      take_line(bytes.substr(0, feed + 1), true);
    } else {
      carry_ += bytes.substr(0, feed + 1);
      // The line began in an earlier chunk and lives in carry_, which is cleared right after, so
      // hold() has to copy it.
      take_line(carry_, false);
      carry_.clear();
    }
    bytes.remove_prefix(feed + 1);
  }
  // What is held of a block lies in bytes the caller may now reuse.
  flush();
}

// A block's kept text is text_ followed by the held run, a stretch of the caller's bytes not yet
// copied. This joins the two and must come before text_ is read or moved.
void CalendarScanner::flush() {
  text_.append(held_, held_size_);
  held_size_ = 0;
}

void CalendarScanner::hold(std::string_view raw, bool lasting) {
  // A line that directly follows the held run only lengthens it, so an event lying within one
  // chunk is copied once and not line by line.
  if (held_size_ != 0 && held_ + held_size_ == raw.data()) {
    held_size_ += raw.size();
    return;
  }
  // The older run goes into text_ first, or the lines would change their order.
  flush();
  if (lasting) {
    held_ = raw.data();
    held_size_ = raw.size();
  } else {
    text_ += raw;
  }
}

void CalendarScanner::begin_block(std::string_view raw, bool lasting) {
  text_.clear();
  held_size_ = 0;
  logical_at_ = 0;
  hold(raw, lasting);
}

void CalendarScanner::drop_block() {
  text_.clear();
  held_size_ = 0;
}

CalendarText CalendarScanner::finish() {
  if (!carry_.empty()) {
    const std::string last = std::move(carry_);
    carry_.clear();
    // The last line may have no line feed and is still waiting in carry_; it can be the END that
    // completes an event.
    take_line(last, false);
    flush();
  }
  // An event still open is reported but not handed out, since only END:VEVENT adds one to the
  // result.
  if (in_ == In::event) {
    problems_.push_back({block_.line, "END:VEVENT のないままファイルが終わっているわ。"});
  }
  if (!saw_calendar_) {
    problems_.push_back({0, "BEGIN:VCALENDAR がないから、iCalendar ではないみたい。"});
  }
  return std::move(out_);
}

// Resets the notes as well as the block, so that dates, rules and marks of the previous event
// can't decide about this one.
void CalendarScanner::start_event() {
  in_ = In::event;
  block_ = EventBlock{};
  block_.line = number_;
  look_ = Look{};
}

// Decides whether the event is handed on, from the notes in look_ alone. Without a readable start,
// or with anything the look can't judge, the answer is yes.
bool CalendarScanner::needed() {
  if (every_event_ || look_.repeats || look_.unsure || !look_.start) return true;
  const std::chrono::sys_days start = *look_.start;
  // A missing end, or one not after the start, counts as a length of 0 days.
  const std::chrono::days length =
      look_.end && *look_.end > start ? *look_.end - start : std::chrono::days(0);
  std::chrono::sys_days last = start + length;
  // Days on which an instance may start that still runs into the days asked.
  const std::chrono::sys_days reach = from_ - length;
  bool on_days = start <= to_ && last >= from_;
  bool unsure = false;
  for (const std::string& text : look_.rules) {
    const std::optional<SimpleRule> rule = read_rule(text);
    const std::optional<std::chrono::sys_days> ends =
        rule ? last_start(*rule, start) : std::nullopt;
    // Either the rule couldn't be read or it has no end; in both cases `last` says nothing about
    // how long the event goes on.
    if (!ends) {
      unsure = true;
    } else {
      last = std::max(last, *ends + length);
    }
    // The loop below walks day by day from `reach`, and so grows with the event's length. Longer
    // events are kept unseen, which bounds the work.
    if (!rule || length > std::chrono::days(62)) {
      on_days = true;
      continue;
    }
    for (std::chrono::sys_days day = std::max(reach, start); day <= to_ && (!ends || day <= *ends);
         day += std::chrono::days(1)) {
      on_days |= may_start_on(*rule, start, day);
    }
  }
  // When the next ones are wanted too, a marked event counts even if it starts after the days
  // asked, as long as it may not be over before them.
  const bool to_come = with_next_ && look_.marked && (unsure || last >= from_);
  return on_days || to_come;
}

// Adds a raw line to the open block unless its logical line, the first line with its folded
// continuations, grows too long. Then the whole logical line is taken out again, so no half of a
// property stays behind.
bool CalendarScanner::keep(std::string_view raw, bool folded, bool lasting) {
  if (!folded) {
    // The offset counts over text_ and the held run together, so a flush() between two
    // continuations doesn't change it.
    logical_at_ = kept_size();
    logical_line_ = number_;
    leaving_out_ = false;
  }
  // Continuations of a line already left out go with it, and the problem is reported once.
  if (leaving_out_) return false;
  const bool unfolded_too_long = raw.size() > longest_unfolded_line;
  if (!unfolded_too_long && kept_size() - logical_at_ + raw.size() <= longest_calendar_line) {
    hold(raw, lasting);
    return true;
  }
  // Cuts back to the start of the logical line. With 100 bytes in text_ and 50 held, an offset of
  // 120 leaves 20 held; an offset of 80 shortens text_ and drops the held run.
  if (logical_at_ >= text_.size()) {
    held_size_ = logical_at_ - text_.size();
  } else {
    text_.resize(logical_at_);
    held_size_ = 0;
  }
  leaving_out_ = true;
  problems_.push_back(
      {logical_line_,
       unfolded_too_long
           ? format("折り返しのないところが %zu KiB より長い行だから、この行は読まないわ。",
                    longest_unfolded_line / 1024)
           : format("%zu MiB より長い行だから、この行は読まないわ。",
                    longest_calendar_line / (1024 * 1024))});
  return false;
}

void CalendarScanner::take_line(std::string_view raw, bool lasting) {
  ++number_;
  std::string_view line = raw;
  // A byte order mark (Google writes one) is no part of the first line.
  if (number_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const bool folded = !line.empty() && (line[0] == ' ' || line[0] == '\t');
  // Kept before it is interpreted, so the END line is in the block's text when the block is handed
  // out.
  if (in_ != In::nothing) keep(raw, folded, lasting);
  if (folded) {
    // The look read only the first piece of a DTSTART, DTEND or RRULE that goes on here, so its
    // note may be incomplete and the event is kept.
    if (watching_fold_) look_.unsure = true;
    return;
  }
  watching_fold_ = false;
  // Every name looked for is told by its first letter: most lines are
  // passed over after that one comparison.
  const char first = line.empty() ? '\0' : upper(line[0]);
  if (in_ == In::nothing) {
    if (first != 'B') return;
    if (is_line(line, "BEGIN:VCALENDAR")) saw_calendar_ = true;
    if (is_line(line, "BEGIN:VEVENT")) {
      start_event();
      begin_block(raw, lasting);
    } else if (is_line(line, "BEGIN:VTIMEZONE")) {
      in_ = In::zone;
      zone_id_.clear();
      begin_block(raw, lasting);
    }
    return;
  }
  if (in_ == In::zone) {
    // The first TZID counts; a zone without one is dropped at its end, as no event could refer to
    // it.
    if (first == 'T' && is_name(line, "TZID") && zone_id_.empty()) {
      const std::size_t colon = line.find(':');
      if (colon != std::string_view::npos) zone_id_ = line.substr(colon + 1);
    } else if (first == 'E' && is_line(line, "END:VTIMEZONE")) {
      flush();
      if (!zone_id_.empty()) out_.zones.emplace(zone_id_, std::move(text_));
      drop_block();
      in_ = In::nothing;
    }
    return;
  }
  // In an event.
  switch (first) {
    case 'E':
      if (is_line(line, "END:VEVENT")) {
        if (needed()) {
          flush();
          block_.text = std::move(text_);
          out_.events.push_back(std::move(block_));
        }
        // Needed after the move as well, which leaves text_ in an unspecified state.
        drop_block();
        in_ = In::nothing;
      } else if (is_name(line, "EXRULE")) {
        // In needed() `repeats` means that the simple rules don't tell the whole story, so the
        // event is kept without judging.
        look_.repeats = true;
      }
      break;
    case 'B':
      if (is_line(line, "BEGIN:VEVENT")) {
        // Must come before start_event(), which overwrites the line number of the unfinished
        // event. That event is dropped.
        problems_.push_back({block_.line, "END:VEVENT のないまま次の予定が始まっているわ。"});
        start_event();
        begin_block(raw, lasting);
      }
      break;
    case 'D':
      if (is_name(line, "DTSTART")) {
        if (block_.start_line == 0) block_.start_line = number_;
        look_.start = day_of(line);
        if (!look_.start) look_.unsure = true;
        watching_fold_ = true;
      } else if (is_name(line, "DTEND")) {
        look_.end = day_of(line);
        if (!look_.end) look_.unsure = true;
        watching_fold_ = true;
      } else if (is_name(line, "DURATION")) {
        // The look works out lengths from DTEND only; an event with a DURATION is kept by the same
        // flag as the repeats it can't follow.
        look_.repeats = true;
      }
      break;
    case 'R':
      if (is_name(line, "RRULE")) {
        if (block_.rule_line == 0) block_.rule_line = number_;
        look_.rules.emplace_back(line);
        watching_fold_ = true;
      } else if (is_name(line, "RDATE") || is_name(line, "RECURRENCE-ID")) {
        look_.repeats = true;
      }
      break;
    case 'P':
    case 'C':
      // The property's presence is enough; its value is not read here.
      if (is_name(line, "PRIORITY") || is_name(line, "CATEGORIES")) look_.marked = true;
      break;
    default:
      break;
  }
}

// The one-call form for a text that is all in memory; it leaves out the events not needed.
CalendarText split_calendar(std::string_view ics, const DayRecord& first, const DayRecord& end,
                            bool with_next, std::vector<CalendarProblem>& problems) {
  CalendarScanner scanner(first, end, with_next, false, problems);
  scanner.feed(ics);
  return scanner.finish();
}

std::string event_text(std::string_view summary, std::string_view location) {
  std::string text;
  auto add = [&](std::string_view part) {
    while (!part.empty()) {
      const std::size_t at = utf8_breaks_at(part);
      if (at == std::string_view::npos) {
        text += part;
        return;
      }
      // Copies the good part, puts U+FFFD in place of the one byte where the UTF-8 breaks, and
      // goes on behind it, so each round shortens `part` and the loop ends.
      text += part.substr(0, at);
      text += "\xEF\xBF\xBD";
      part.remove_prefix(at + 1);
    }
  };
  add(summary);
  // Without a location no empty brackets are added.
  if (!location.empty()) {
    text += "（";
    add(location);
    text += "）";
  }
  return text;
}

bool names_important(std::string_view categories) {
  while (!categories.empty()) {
    const std::size_t comma = categories.find(',');
    std::string_view one = categories.substr(0, comma);
    categories =
        comma == std::string_view::npos ? std::string_view{} : categories.substr(comma + 1);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
    // Each name is compared whole after trimming: "Work, important" is true, "unimportant" is not.
    if (one == "重要" || is_line(one, "IMPORTANT")) return true;
  }
  return false;
}

}  // namespace mekuri
