#include "schedule/entry.h"

#include <climits>
#include <cstdint>

namespace mekuri {

namespace {

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// "%*c": passes over one byte, whatever it is.
bool skip_byte(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return false;
  ++pos;
  return true;
}

// "%[^x]": at least one byte up to the next `stop`.
bool scan_until(std::string_view text, std::size_t& pos, char stop, std::string_view& out) {
  std::size_t end = text.find(stop, pos);
  if (end == std::string_view::npos) end = text.size();
  if (end == pos) return false;
  out = text.substr(pos, end - pos);
  pos = end;
  return true;
}

// The month as atoi reads it: no digits give 0, which means every month.
int month_number(std::string_view text) {
  std::size_t pos = 0;
  int value = 0;
  return scan_decimal(text, pos, value) ? value : 0;
}

struct field_layout {
  bool year;
  bool month;  // month text then day; otherwise a weekday word
  int times;   // 0, 2 or 4 numbers after the date
};

}  // namespace

bool scan_decimal(std::string_view text, std::size_t& pos, int& out) {
  while (pos < text.size() && is_c_space(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  const std::uint64_t limit = negative ? std::uint64_t(LONG_MAX) + 1 : std::uint64_t(LONG_MAX);
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    std::uint64_t digit = static_cast<std::uint64_t>(text[pos] - '0');
    if (overflow || magnitude > (limit - digit) / 10) {
      overflow = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  long value;
  if (overflow) {
    value = negative ? LONG_MIN : LONG_MAX;
  } else if (negative) {
    value = magnitude == std::uint64_t(LONG_MAX) + 1 ? LONG_MIN : -static_cast<long>(magnitude);
  } else {
    value = static_cast<long>(magnitude);
  }
  out = static_cast<int>(value);
  return true;
}

shape_group group_of(entry_shape shape) {
  switch (shape) {
    case entry_shape::shape_weekday:
    case entry_shape::shape_weekday_start:
    case entry_shape::shape_weekday_range:
      return shape_group::weekday;
    case entry_shape::shape_month_day:
    case entry_shape::shape_month_day_start:
    case entry_shape::shape_month_day_range:
      return shape_group::month_day;
    case entry_shape::shape_full_date:
    case entry_shape::shape_full_date_start:
    case entry_shape::shape_full_date_range:
      return shape_group::full_date;
    case entry_shape::shape_none:
      break;
  }
  return shape_group::none;
}

std::optional<schedule_entry> split_entry_line(std::string_view line) {
  std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  schedule_entry e;
  e.date_field = line.substr(0, comma);
  e.entry_text = line.substr(comma + 1);
  if (!e.date_field.empty() && e.date_field[0] == '#') {
    e.important = true;
    e.date_field.remove_prefix(1);
  }
  return e;
}

void parse_date_field(schedule_entry& e) {
  e.shape = entry_shape::shape_none;
  e.weekday_word = {};
  e.month_text = {};
  e.entry_month = e.entry_year = e.entry_day = 0;
  e.start_hour = e.start_minute = e.end_hour = e.end_minute = -1;

  entry_shape shape;
  field_layout layout;
  switch (e.date_field.size()) {
    case 3:
      shape = entry_shape::shape_weekday;
      layout = {false, false, 0};
      break;
    case 5:
      shape = entry_shape::shape_month_day;
      layout = {false, true, 0};
      break;
    case 9:
      shape = entry_shape::shape_weekday_start;
      layout = {false, false, 2};
      break;
    case 10:
      shape = entry_shape::shape_full_date;
      layout = {true, true, 0};
      break;
    case 11:
      shape = entry_shape::shape_month_day_start;
      layout = {false, true, 2};
      break;
    case 15:
      shape = entry_shape::shape_weekday_range;
      layout = {false, false, 4};
      break;
    case 16:
      shape = entry_shape::shape_full_date_start;
      layout = {true, true, 2};
      break;
    case 17:
      shape = entry_shape::shape_month_day_range;
      layout = {false, true, 4};
      break;
    case 22:
      shape = entry_shape::shape_full_date_range;
      layout = {true, true, 4};
      break;
    default:
      return;
  }
  if (shape == entry_shape::shape_weekday) {
    e.weekday_word = e.date_field;
    e.shape = shape;
    return;
  }

  // Every pattern is a chain of "%d", "%*c", "%[^/]" and "%[^@]", each
  // number after the first preceded by one skipped separator byte.
  std::string_view f = e.date_field;
  std::size_t pos = 0;
  int year = 0, day = 0;
  std::string_view month, word;
  int times[4] = {-1, -1, -1, -1};
  if (layout.year && !(scan_decimal(f, pos, year) && skip_byte(f, pos))) return;
  if (layout.month) {
    if (!(scan_until(f, pos, '/', month) && skip_byte(f, pos) && scan_decimal(f, pos, day))) return;
  } else {
    if (!scan_until(f, pos, '@', word)) return;
  }
  for (int i = 0; i < layout.times; ++i) {
    if (!(skip_byte(f, pos) && scan_decimal(f, pos, times[i]))) return;
  }

  e.shape = shape;
  e.entry_year = year;
  e.month_text = month;
  e.entry_month = layout.month ? month_number(month) : 0;
  e.entry_day = day;
  e.weekday_word = word;
  e.start_hour = times[0];
  e.start_minute = times[1];
  e.end_hour = times[2];
  e.end_minute = times[3];
}

int weekday_index(std::string_view word) {
  static constexpr std::string_view names[7] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  for (int i = 0; i < 7; ++i) {
    if (word == names[i]) return i;
  }
  return -1;
}

bool falls_on(const schedule_entry& e, const day_record& d) {
  bool month_matches = e.entry_month == 0 || e.entry_month == d.month;
  switch (group_of(e.shape)) {
    case shape_group::weekday:
      return weekday_index(e.weekday_word) == d.weekday;
    case shape_group::month_day:
      return e.entry_day == d.day && month_matches;
    case shape_group::full_date:
      return e.entry_year == d.year && e.entry_day == d.day && month_matches;
    case shape_group::none:
      break;
  }
  return false;
}

bool still_to_come(const schedule_entry& e, const day_record& today) {
  switch (group_of(e.shape)) {
    case shape_group::weekday:
    case shape_group::month_day:
      return true;
    case shape_group::full_date: {
      // An every-month entry stays ahead until its day in December.
      int month = e.entry_month == 0 ? 12 : e.entry_month;
      if (e.entry_year != today.year) return e.entry_year > today.year;
      if (month != today.month) return month > today.month;
      return e.entry_day >= today.day;
    }
    case shape_group::none:
      break;
  }
  return false;
}

}  // namespace mekuri
