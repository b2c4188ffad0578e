#include "schedule/entry.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

namespace mekuri {

namespace {

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// memchr: the same call finds a byte of a date field and the comma of a
// kept line, which may stand far into it.
std::size_t find_byte(std::string_view text, std::size_t from, char c) {
  if (from >= text.size()) return std::string_view::npos;
  const void* at = std::memchr(text.data() + from, c, text.size() - from);
  return at != nullptr ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data())
                       : std::string_view::npos;
}

// "%d" for the usual two or four plain digits, scanf's full rules otherwise.
bool read_number(std::string_view text, std::size_t& pos, int& out) {
  const std::size_t i = pos;
  auto digits_end = [&](std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      if (i + k >= text.size() || !is_digit(text[i + k])) return false;
    }
    return i + n == text.size() || !is_digit(text[i + n]);
  };
  if (digits_end(2)) {
    out = two_digit_value(text.data() + i);
    pos = i + 2;
    return true;
  }
  if (digits_end(4)) {
    out = four_digit_value(text.data() + i);
    pos = i + 4;
    return true;
  }
  return scan_decimal(text, pos, out);
}

// "%*c": passes over one byte, whatever it is.
bool skip_byte(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return false;
  ++pos;
  return true;
}

// "%[^x]": at least one byte up to the next `stop`.
bool scan_until(std::string_view text, std::size_t& pos, char stop, std::string_view& out) {
  std::size_t end = find_byte(text, pos, stop);
  if (end == std::string_view::npos) end = text.size();
  if (end == pos) return false;
  out = text.substr(pos, end - pos);
  pos = end;
  return true;
}

// The month as atoi reads it: no digits give 0, which means every month.
int month_number(std::string_view text) {
  // Nearly always two digits.
  if (text.size() == 2 && is_digit(text[0]) && is_digit(text[1])) {
    return two_digit_value(text.data());
  }
  std::size_t pos = 0;
  int value = 0;
  return read_number(text, pos, value) ? value : 0;
}

}  // namespace

// strtol's result for a long run of digits: the value, or the end of the
// range it left.
static long saturated_long(std::string_view digits, bool negative) {
  const std::uint64_t limit = negative ? std::uint64_t(LONG_MAX) + 1 : std::uint64_t(LONG_MAX);
  std::uint64_t magnitude = 0;
  for (char c : digits) {
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (limit - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
    magnitude = magnitude * 10 + digit;
  }
  if (negative) return magnitude == limit ? LONG_MIN : -static_cast<long>(magnitude);
  return static_cast<long>(magnitude);
}

bool scan_decimal(std::string_view text, std::size_t& pos, int& out) {
  while (pos < text.size() && is_c_space(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
  const std::size_t first = pos;
  std::uint64_t magnitude = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    ++pos;
  }
  long value;
  if (pos - first <= 18) {
    // Eighteen digits always fit: no overflow to look for.
    value = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
  } else {
    value = saturated_long(text.substr(first, pos - first), negative);
  }
  out = static_cast<int>(value);
  return true;
}

EntryShape shape_of_length(std::size_t length) {
  const DateForm* form = classic_form_of_length(length);
  return form != nullptr ? form->shape : EntryShape::none;
}

namespace {

// The n-th weekday form a field is laid out as ('#' after its word), if
// its length has one.
const DateForm* nth_form_of(std::string_view field) {
  for (const DateForm& f : date_forms) {
    if (f.length == field.size() && f.group == ShapeGroup::nth_weekday &&
        field[static_cast<std::size_t>(f.places.week) - 1] == '#') {
      return &f;
    }
  }
  return nullptr;
}

}  // namespace

bool split_entry_line(std::string_view line, ScheduleEntry& e) {
  std::size_t comma = find_byte(line, 0, ',');
  if (comma == std::string_view::npos) return false;
  e.date_field = line.substr(0, comma);
  e.entry_text = line.substr(comma + 1);
  e.important = take_important_mark(e.date_field);
  return true;
}

std::optional<ScheduleEntry> split_entry_line(std::string_view line) {
  ScheduleEntry e;
  if (!split_entry_line(line, e)) return std::nullopt;
  return e;
}

namespace {

// The usual layout of a form, its numbers all of two digits (the year of
// four) in the places its layout gives: read straight from those places.
// Gives the same fields as the patterns would, and false for any other
// layout, which the patterns then read. One instance a form, so that every
// place is a constant.
template <std::size_t row>
bool parse_usual(ScheduleEntry& e) {
  constexpr DateForm form = date_forms[row];
  constexpr FormPlaces at = form.places;
  const std::string_view f = e.date_field;
  // The field is the form's length, so every place the form names is in
  // it; only the byte after its last number may lie past its end.
  const std::size_t n = f.size();
  auto digit = [&](std::size_t i) { return is_digit(f[i]); };
  // A number "%d" reads as the two digits at i and no more.
  auto two_at = [&](std::size_t i, int& out) {
    if (!digit(i) || !digit(i + 1) || (i + 2 < n && digit(i + 2))) return false;
    out = two_digit_value(f.data() + i);
    return true;
  };
  int year = 0, day = 0;
  if constexpr (at.word >= 0) {
    // "%[^@]" then the '@' it stops at.
    constexpr std::size_t w = at.word;
    if (f[w] == '@' || f[w + 1] == '@' || f[w + 2] == '@' || f[w + 3] != '@') return false;
  }
  if constexpr (at.year >= 0) {
    constexpr std::size_t y = at.year;
    if (!digit(y) || !digit(y + 1) || !digit(y + 2) || !digit(y + 3) || digit(y + 4)) {
      return false;
    }
    year = four_digit_value(f.data() + y);
  }
  if constexpr (at.month >= 0) {
    // "%[^/]" then the '/' it stops at.
    constexpr std::size_t m = at.month;
    if (f[m] == '/' || f[m + 1] == '/' || f[m + 2] != '/') return false;
  }
  if constexpr (at.day >= 0) {
    if (!two_at(at.day, day)) return false;
  }
  int times[4] = {-1, -1, -1, -1};
  constexpr int numbers = time_numbers(form.times);
  for (int i = 0; i < numbers; ++i) {
    if (!two_at(static_cast<std::size_t>(at.times[static_cast<std::size_t>(i)]), times[i])) {
      return false;
    }
  }
  e.shape = form.shape;
  e.entry_year = year;
  e.entry_day = day;
  if constexpr (at.word >= 0) e.weekday_word = f.substr(at.word, 3);
  if constexpr (at.month >= 0) {
    e.month_text = f.substr(at.month, 2);
    e.entry_month = month_number(e.month_text);
  }
  e.start_hour = times[0];
  e.start_minute = times[1];
  e.end_hour = times[2];
  e.end_minute = times[3];
  return true;
}

// The usual-layout reader of each classic row. The n-th weekday rows are
// read only where the classic pattern fails, and a bare weekday word is
// read as it stands: they have none.
constexpr bool has_usual_layout(const DateForm& f) {
  const bool bare_word = f.group == ShapeGroup::weekday && f.times == FormTimes::none;
  return f.group != ShapeGroup::nth_weekday && f.group != ShapeGroup::none && !bare_word;
}
using UsualReader = bool (*)(ScheduleEntry&);
template <std::size_t... rows>
constexpr std::array<UsualReader, form_count> make_usual_readers(std::index_sequence<rows...>) {
  return {(has_usual_layout(date_forms[rows]) ? &parse_usual<rows> : nullptr)...};
}
constexpr auto usual_readers = make_usual_readers(std::make_index_sequence<form_count>{});

// "www#n", then the times as the other forms read them. A word or a week
// that names none still makes the shape, so that the check can say what is
// wrong; such an entry falls on no day.
bool parse_nth_weekday(ScheduleEntry& e, const DateForm& form) {
  const std::string_view f = e.date_field;
  std::size_t pos = static_cast<std::size_t>(form.places.week) + 1;
  int times[4] = {-1, -1, -1, -1};
  const int numbers = time_numbers(form.times);
  for (int i = 0; i < numbers; ++i) {
    if (!(skip_byte(f, pos) && read_number(f, pos, times[i]))) return false;
  }
  e.shape = form.shape;
  e.weekday_word = f.substr(static_cast<std::size_t>(form.places.word), 3);
  e.week_text = f.substr(static_cast<std::size_t>(form.places.week), 1);
  const char w = e.week_text[0];
  e.week = w >= '1' && w <= '5' ? w - '0' : w == 'L' ? last_week : 0;
  e.start_hour = times[0];
  e.start_minute = times[1];
  e.end_hour = times[2];
  e.end_minute = times[3];
  return true;
}

void parse_classic(ScheduleEntry& e);

void parse(ScheduleEntry& e) {
  parse_classic(e);
  if (e.shape != EntryShape::none) return;
  if (const DateForm* nth = nth_form_of(e.date_field)) parse_nth_weekday(e, *nth);
}

void parse_classic(ScheduleEntry& e) {
  e.shape = EntryShape::none;
  e.weekday_word = {};
  e.week_text = {};
  e.week = 0;
  e.month_text = {};
  e.entry_month = e.entry_year = e.entry_day = 0;
  e.start_hour = e.start_minute = e.end_hour = e.end_minute = -1;

  const DateForm* classic = classic_form_of_length(e.date_field.size());
  if (classic == nullptr) return;
  const DateForm& form = *classic;
  const EntryShape shape = form.shape;
  const bool with_year = form.group == ShapeGroup::full_date;
  const bool with_month = form.group != ShapeGroup::weekday;  // else a weekday word
  const int numbers = time_numbers(form.times);
  if (shape == EntryShape::weekday) {
    e.weekday_word = e.date_field;
    e.shape = shape;
    return;
  }
  const auto row = static_cast<std::size_t>(&form - date_forms);
  if (usual_readers[row] != nullptr && usual_readers[row](e)) return;

  // Every pattern is a chain of "%d", "%*c", "%[^/]" and "%[^@]", each
  // number after the first preceded by one skipped separator byte.
  std::string_view f = e.date_field;
  std::size_t pos = 0;
  int year = 0, day = 0;
  std::string_view month, word;
  int times[4] = {-1, -1, -1, -1};
  if (with_year && !(read_number(f, pos, year) && skip_byte(f, pos))) return;
  if (with_month) {
    if (!(scan_until(f, pos, '/', month) && skip_byte(f, pos) && read_number(f, pos, day))) return;
  } else {
    if (!scan_until(f, pos, '@', word)) return;
  }
  for (int i = 0; i < numbers; ++i) {
    if (!(skip_byte(f, pos) && read_number(f, pos, times[i]))) return;
  }

  e.shape = shape;
  e.entry_year = year;
  e.month_text = month;
  e.entry_month = with_month ? month_number(month) : 0;
  e.entry_day = day;
  e.weekday_word = word;
  e.start_hour = times[0];
  e.start_minute = times[1];
  e.end_hour = times[2];
  e.end_minute = times[3];
}

}  // namespace

void parse_date_field(ScheduleEntry& e) { parse(e); }

EntryShape shape_meant(std::string_view field) {
  const DateForm* nth = nth_form_of(field);
  return nth != nullptr ? nth->shape : shape_of_length(field.size());
}

int weekday_index(std::string_view word) {
  if (word.size() != 3) return -1;
  const std::uint32_t w = pack3(word.data());
  for (int i = 0; i < 7; ++i) {
    if (w == packed_weekday_words[static_cast<std::size_t>(i)]) return i;
  }
  return -1;
}

bool falls_on(const ScheduleEntry& e, const DayRecord& d) {
  bool month_matches = e.entry_month == 0 || e.entry_month == d.month;
  switch (group_of(e.shape)) {
    case ShapeGroup::weekday:
      return weekday_index(e.weekday_word) == d.weekday;
    case ShapeGroup::nth_weekday:
      // The n-th such weekday of the month is in days 7n-6 to 7n; the last
      // one has no such weekday a week later in the month.
      if (weekday_index(e.weekday_word) != d.weekday) return false;
      if (e.week == last_week) return d.day + 7 > month_length(d.year, d.month);
      return e.week >= 1 && (d.day - 1) / 7 + 1 == e.week;
    case ShapeGroup::month_day:
      return e.entry_day == d.day && month_matches;
    case ShapeGroup::full_date:
      return e.entry_year == d.year && e.entry_day == d.day && month_matches;
    case ShapeGroup::none:
      break;
  }
  return false;
}

namespace {

// The latest year the calendar arithmetic counts; a dated entry past it
// has no day.
constexpr int last_counted_year = static_cast<int>(std::chrono::year::max());

bool is_month(int m) { return m >= 1 && m <= 12; }

// The day of month `d` of the month `month` of `year`, if that is from
// `from` on and the month has it.
std::optional<DayRecord> day_in_month(int year, int month, int d, const DayRecord& from) {
  if (d < 1 || d > month_length(year, month)) return std::nullopt;
  if (year != from.year     ? year < from.year
      : month != from.month ? month < from.month
                            : d < from.day) {
    return std::nullopt;
  }
  return make_day(year, month, d, from.hour, from.minute);
}

// Of the months of `year` from `first` on (and from `from` on), the first
// that holds day `d`.
std::optional<DayRecord> first_month_with(int year, int first, int d, const DayRecord& from) {
  for (int month = first; month <= 12; ++month) {
    if (auto found = day_in_month(year, month, d, from)) return found;
  }
  return std::nullopt;
}

// The day of `month` of `year` that an n-th weekday entry names: its
// week-th `weekday`, or its last; 0 when the month has no fifth one.
int nth_weekday_day(int year, int month, int weekday, int week) {
  const int length = month_length(year, month);
  if (week == last_week) {
    const int last_weekday = make_day(year, month, length).weekday;
    return length - (last_weekday - weekday + 7) % 7;
  }
  const int first = 1 + (weekday - make_day(year, month, 1).weekday + 7) % 7;
  const int d = first + 7 * (week - 1);
  return d <= length ? d : 0;
}

}  // namespace

std::optional<DayRecord> next_day_on(const ScheduleEntry& e, const DayRecord& from) {
  const int d = e.entry_day;
  const int m = e.entry_month;
  switch (group_of(e.shape)) {
    case ShapeGroup::weekday: {
      const int weekday = weekday_index(e.weekday_word);
      if (weekday < 0) return std::nullopt;
      DayRecord day = from;
      for (int k = (weekday - from.weekday + 7) % 7; k > 0; --k) day = next_day(day);
      return day;
    }
    case ShapeGroup::nth_weekday: {
      const int weekday = weekday_index(e.weekday_word);
      if (weekday < 0 || e.week < 1) return std::nullopt;
      // Every month has a first to fourth and a last one; a fifth comes
      // within a year and a half.
      int year = from.year, month = from.month;
      for (int k = 0; k < 18; ++k) {
        if (auto found =
                day_in_month(year, month, nth_weekday_day(year, month, weekday, e.week), from)) {
          return found;
        }
        if (++month > 12) month = 1, ++year;
      }
      return std::nullopt;
    }
    case ShapeGroup::month_day: {
      if (m == 0) {
        // Every month: a day up to 31 comes within two months.
        if (d < 1 || d > 31) return std::nullopt;
        if (auto found = first_month_with(from.year, from.month, d, from)) return found;
        return first_month_with(from.year + 1, 1, d, from);
      }
      // A day that the month has in no year never comes; 29 February comes
      // at most eight years on.
      if (!is_month(m) || d < 1 || d > month_length(2000, m)) return std::nullopt;
      for (int year = from.year; year <= from.year + 8; ++year) {
        if (auto found = day_in_month(year, m, d, from)) return found;
      }
      return std::nullopt;
    }
    case ShapeGroup::full_date: {
      const int year = e.entry_year;
      if (year < from.year || year > last_counted_year) return std::nullopt;
      const int first = year == from.year ? from.month : 1;
      if (m == 0) return first_month_with(year, first, d, from);
      if (!is_month(m) || m < first) return std::nullopt;
      return day_in_month(year, m, d, from);
    }
    case ShapeGroup::none:
      break;
  }
  return std::nullopt;
}

bool still_to_come(const ScheduleEntry& e, const DayRecord& today) {
  switch (group_of(e.shape)) {
    case ShapeGroup::weekday:
    case ShapeGroup::nth_weekday:
    case ShapeGroup::month_day:
      return true;
    case ShapeGroup::full_date: {
      // An every-month entry stays ahead until its day in December.
      int month = e.entry_month == 0 ? 12 : e.entry_month;
      if (e.entry_year != today.year) return e.entry_year > today.year;
      if (month != today.month) return month > today.month;
      return e.entry_day >= today.day;
    }
    case ShapeGroup::none:
      break;
  }
  return false;
}

}  // namespace mekuri
