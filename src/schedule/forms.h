#pragma once
// The ways of writing a date field, one row each. A row is its shape and
// its layout as the README writes it ("YYYY/MM/DD@hh:mm"); its length, its
// group, its times and the places of its numbers are read from the layout at
// compile time, so the parser, the day filter and the check mode all follow
// the one row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mekuri {

enum class EntryShape {
  none,
  weekday,            // www
  month_day,          // MM/DD
  weekday_start,      // www@hh:mm
  full_date,          // YYYY/MM/DD
  month_day_start,    // MM/DD@hh:mm
  weekday_range,      // www@hh:mm-hh:mm
  full_date_start,    // YYYY/MM/DD@hh:mm
  month_day_range,    // MM/DD@hh:mm-hh:mm
  full_date_range,    // YYYY/MM/DD@hh:mm-hh:mm
  nth_weekday,        // www#n (n = 1 to 5, or L for the last)
  nth_weekday_start,  // www#n@hh:mm
  nth_weekday_range,  // www#n@hh:mm-hh:mm
};

// Which numbers and words come before the times.
enum class ShapeGroup { none, weekday, month_day, full_date, nth_weekday };

// The times a form carries after its date.
enum class FormTimes { none, start, range };

// How many numbers the times of a form are: hh:mm, or hh:mm-hh:mm.
constexpr int time_numbers(FormTimes times) {
  return times == FormTimes::range ? 4 : times == FormTimes::start ? 2 : 0;
}

// Where the parts of a layout stand, in bytes from the field's start; -1
// for a part the form does not have.
struct FormPlaces {
  int word = -1;                             // www
  int week = -1;                             // the n after '#'
  int year = -1;                             // YYYY
  int month = -1;                            // MM
  int day = -1;                              // DD
  std::array<int, 4> times{-1, -1, -1, -1};  // hh, mm, and the end's hh, mm
};

namespace detail {

constexpr int place_in(std::string_view layout, std::string_view part, std::size_t from = 0) {
  const std::size_t at = layout.find(part, from);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

constexpr FormPlaces places_in(std::string_view layout) {
  FormPlaces p;
  p.word = place_in(layout, "www");
  if (const int hash = place_in(layout, "#n"); hash >= 0) p.week = hash + 1;
  p.year = place_in(layout, "YYYY");
  p.month = place_in(layout, "MM");
  p.day = place_in(layout, "DD");
  std::size_t from = 0;
  for (std::size_t i = 0; i < p.times.size(); i += 2) {
    const int hour = place_in(layout, "hh", from);
    if (hour < 0) break;
    p.times[i] = hour;
    p.times[i + 1] = place_in(layout, "mm", static_cast<std::size_t>(hour));
    from = static_cast<std::size_t>(p.times[i + 1]);
  }
  return p;
}

constexpr ShapeGroup group_in(const FormPlaces& p) {
  if (p.week >= 0) return ShapeGroup::nth_weekday;
  if (p.word >= 0) return ShapeGroup::weekday;
  if (p.year >= 0) return ShapeGroup::full_date;
  if (p.day >= 0) return ShapeGroup::month_day;
  return ShapeGroup::none;
}

constexpr FormTimes times_in(const FormPlaces& p) {
  return p.times[2] >= 0 ? FormTimes::range : p.times[0] >= 0 ? FormTimes::start : FormTimes::none;
}

}  // namespace detail

// One way of writing a date field. A field's length picks its form; of two
// forms of one length, the n-th weekday's is the one whose field has '#'
// after its weekday word and does not read as the other.
struct DateForm {
  constexpr DateForm(EntryShape s, std::string_view l)
      : shape(s),
        layout(l),
        length(l.size()),
        places(detail::places_in(l)),
        group(detail::group_in(places)),
        times(detail::times_in(places)) {}

  EntryShape shape;
  std::string_view layout;  // also how messages name the form
  std::size_t length;
  FormPlaces places;
  ShapeGroup group;
  FormTimes times;
};

// Every form, shortest first, the classic one first where two share a
// length. A new form is a row here and, when it falls on days in a new way,
// a rule in falls_on, still_to_come and next_day_on.
inline constexpr DateForm date_forms[] = {
    {EntryShape::weekday, "www"},
    {EntryShape::month_day, "MM/DD"},
    {EntryShape::nth_weekday, "www#n"},
    {EntryShape::weekday_start, "www@hh:mm"},
    {EntryShape::full_date, "YYYY/MM/DD"},
    {EntryShape::month_day_start, "MM/DD@hh:mm"},
    {EntryShape::nth_weekday_start, "www#n@hh:mm"},
    {EntryShape::weekday_range, "www@hh:mm-hh:mm"},
    {EntryShape::full_date_start, "YYYY/MM/DD@hh:mm"},
    {EntryShape::month_day_range, "MM/DD@hh:mm-hh:mm"},
    {EntryShape::nth_weekday_range, "www#n@hh:mm-hh:mm"},
    {EntryShape::full_date_range, "YYYY/MM/DD@hh:mm-hh:mm"},
};

inline constexpr std::size_t form_count = std::size(date_forms);

// The longest date field any form has: a field longer than this is no entry.
inline constexpr std::size_t longest_field = [] {
  std::size_t n = 0;
  for (const DateForm& f : date_forms) n = f.length > n ? f.length : n;
  return n;
}();

namespace detail {
// Where each shape's row stands in date_forms, -1 for EntryShape::none.
inline constexpr auto form_index = [] {
  std::array<int, static_cast<std::size_t>(EntryShape::nth_weekday_range) + 1> index{};
  index.fill(-1);
  for (std::size_t i = 0; i < form_count; ++i) {
    index[static_cast<std::size_t>(date_forms[i].shape)] = static_cast<int>(i);
  }
  return index;
}();

// The row of the classic form of each length (the first of that length),
// -1 for a length no form has.
inline constexpr auto classic_by_length = [] {
  std::array<int, longest_field + 1> rows{};
  rows.fill(-1);
  for (std::size_t i = 0; i < form_count; ++i) {
    if (rows[date_forms[i].length] < 0) rows[date_forms[i].length] = static_cast<int>(i);
  }
  return rows;
}();
}  // namespace detail

// The form of a shape, or nothing for EntryShape::none.
constexpr const DateForm* form_of(EntryShape shape) {
  const int i = detail::form_index[static_cast<std::size_t>(shape)];
  return i < 0 ? nullptr : &date_forms[static_cast<std::size_t>(i)];
}

// The classic form of a field of this many bytes, or nothing.
constexpr const DateForm* classic_form_of_length(std::size_t length) {
  if (length > longest_field) return nullptr;
  const int i = detail::classic_by_length[length];
  return i < 0 ? nullptr : &date_forms[static_cast<std::size_t>(i)];
}

constexpr ShapeGroup group_of(EntryShape shape) {
  const DateForm* f = form_of(shape);
  return f != nullptr ? f->group : ShapeGroup::none;
}
// Whether the shape carries a start time, and an end time too.
constexpr bool has_start_time(EntryShape shape) {
  const DateForm* f = form_of(shape);
  return f != nullptr && f->times != FormTimes::none;
}
constexpr bool has_end_time(EntryShape shape) {
  const DateForm* f = form_of(shape);
  return f != nullptr && f->times == FormTimes::range;
}

// The value of the two or four digits at p, as a layout's MM or YYYY holds
// them; the caller has seen that they are digits.
constexpr int two_digit_value(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }
constexpr int four_digit_value(const char* p) {
  return two_digit_value(p) * 100 + two_digit_value(p + 2);
}

// The words a "www" stands for, Sunday first, and the same as numbers of
// three bytes: the pass over a file compares them so.
inline constexpr std::string_view weekday_words[7] = {"sun", "mon", "tue", "wed",
                                                      "thu", "fri", "sat"};
constexpr std::uint32_t pack3(const char* w) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(w[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(w[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(w[2])) << 16;
}
inline constexpr auto packed_weekday_words = [] {
  std::array<std::uint32_t, 7> packed{};
  for (std::size_t i = 0; i < packed.size(); ++i) packed[i] = pack3(weekday_words[i].data());
  return packed;
}();

}  // namespace mekuri
