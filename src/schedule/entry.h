#pragma once
// One line of the schedule file: a date field, a comma, a text. The date
// field's length in bytes picks its shape (and, where two forms share a
// length, a '#' after the weekday word); the classic shapes' fields are read
// exactly as the scanf patterns of the file format read them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "civil/day.h"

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

enum class ShapeGroup { none, weekday, month_day, full_date, nth_weekday };

// The times a form carries after its date.
enum class FormTimes { none, start, range };

// How many numbers the times of a form are: hh:mm, or hh:mm-hh:mm.
constexpr int time_numbers(FormTimes times) {
  return times == FormTimes::range ? 4 : times == FormTimes::start ? 2 : 0;
}

// One way of writing a date field. A field's length picks its form; of two
// forms of one length, the n-th weekday's is the one whose field has '#'
// after its weekday word and does not read as the other. The group says
// which numbers and words come before the times.
struct DateForm {
  EntryShape shape;
  std::size_t length;
  ShapeGroup group;
  FormTimes times;
  std::string_view written;  // how messages name the form
};

// Every form, shortest first, the classic one first where two share a
// length. A new form is a row here and, when it falls on days in a new way,
// a rule in falls_on and still_to_come.
inline constexpr DateForm date_forms[] = {
    {EntryShape::weekday, 3, ShapeGroup::weekday, FormTimes::none, "www"},
    {EntryShape::month_day, 5, ShapeGroup::month_day, FormTimes::none, "MM/DD"},
    {EntryShape::nth_weekday, 5, ShapeGroup::nth_weekday, FormTimes::none, "www#n"},
    {EntryShape::weekday_start, 9, ShapeGroup::weekday, FormTimes::start, "www@hh:mm"},
    {EntryShape::full_date, 10, ShapeGroup::full_date, FormTimes::none, "YYYY/MM/DD"},
    {EntryShape::month_day_start, 11, ShapeGroup::month_day, FormTimes::start, "MM/DD@hh:mm"},
    {EntryShape::nth_weekday_start, 11, ShapeGroup::nth_weekday, FormTimes::start, "www#n@hh:mm"},
    {EntryShape::weekday_range, 15, ShapeGroup::weekday, FormTimes::range, "www@hh:mm-hh:mm"},
    {EntryShape::full_date_start, 16, ShapeGroup::full_date, FormTimes::start, "YYYY/MM/DD@hh:mm"},
    {EntryShape::month_day_range, 17, ShapeGroup::month_day, FormTimes::range, "MM/DD@hh:mm-hh:mm"},
    {EntryShape::nth_weekday_range, 17, ShapeGroup::nth_weekday, FormTimes::range,
     "www#n@hh:mm-hh:mm"},
    {EntryShape::full_date_range, 22, ShapeGroup::full_date, FormTimes::range,
     "YYYY/MM/DD@hh:mm-hh:mm"},
};

namespace detail {
// Where each shape's row stands in date_forms, -1 for EntryShape::none.
inline constexpr auto form_index = [] {
  std::array<int, static_cast<std::size_t>(EntryShape::nth_weekday_range) + 1> index{};
  index.fill(-1);
  for (std::size_t i = 0; i < std::size(date_forms); ++i) {
    index[static_cast<std::size_t>(date_forms[i].shape)] = static_cast<int>(i);
  }
  return index;
}();
}  // namespace detail

// The form of a shape, or nothing for EntryShape::none.
constexpr const DateForm* form_of(EntryShape shape) {
  const int i = detail::form_index[static_cast<std::size_t>(shape)];
  return i < 0 ? nullptr : &date_forms[static_cast<std::size_t>(i)];
}

// The classic shape a date field of this many bytes has, if it reads
// through.
EntryShape shape_of_length(std::size_t length);
// The shape a field that does not read is meant to have, by its length and
// layout: the n-th weekday's where it has '#' after three bytes, else the
// classic one of its length.
EntryShape shape_meant(std::string_view field);

// The week of an n-th weekday entry that means the last of the month.
inline constexpr int last_week = 9;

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

// Views into the line it was split from: valid until the next line is read.
struct ScheduleEntry {
  bool important = false;
  std::string_view date_field;
  std::string_view entry_text;
  EntryShape shape = EntryShape::none;
  std::string_view weekday_word;
  std::string_view week_text;  // n-th weekday: what stands after the '#'
  int week = 0;                // n-th weekday: 1 to 5, last_week, or 0 when unreadable
  std::string_view month_text;
  int entry_month = 0;  // 0: every month
  int entry_year = 0;
  int entry_day = 0;
  int start_hour = -1;
  int start_minute = -1;
  int end_hour = -1;
  int end_minute = -1;
};

// Nothing for a line without a comma: it is no entry (a comment, say).
std::optional<ScheduleEntry> split_entry_line(std::string_view line);
// The same into `entry`, as it was made (a line the lists kept, say); false,
// and `entry` as it was, for a line without a comma.
bool split_entry_line(std::string_view line, ScheduleEntry& entry);

// Sets the shape and reads its fields. A field of a shape's length that its
// pattern cannot read through is of EntryShape::none: no half-read entry is shown.
void parse_date_field(ScheduleEntry& entry);

// A quick test of date fields against two days (today and tomorrow), told
// from their bytes alone: false only where parse_date_field and falls_on
// would say no for both. It decides the usual layouts without reading them,
// so that a pass over a large file parses only the lines that may be shown.
class DayFilter {
 public:
  DayFilter(const DayRecord& first, const DayRecord& second);
  // Inline: the pass over the file asks it of almost every line. The field
  // is looked at 16 bytes at once: that many must be readable from its
  // start (the rest of its line, or padding).
  bool may_fall_on(std::string_view field) const;

  static constexpr std::size_t readable = 16;

 private:
  // The field's bytes where it names a day are one of the days'.
  bool decides(std::string_view field) const;

  // By the field's length: where its day stands and what a day is there,
  // and the layout that is surely read as usual.
  struct LengthRule {
    std::uint32_t offset = 0;
    std::uint32_t mask = 0;
    std::uint32_t targets[2] = {~0u, ~0u};  // none of them matches by default
    bool layout_decides = false;            // an unusual layout is a maybe
    std::uint16_t digits_checked = 0, digits_set = 0;
    std::uint16_t slashes_checked = 0, slashes_set = 0;
  };
  std::array<LengthRule, 24> rules_{};
  // Whether the 16 bytes at f are laid out as the rule's usual layout.
  static bool laid_out_as_usual(const char* f, const LengthRule& r);
  std::uint32_t words_[2];       // the two weekdays' names, three bytes each
  std::uint16_t day_digits_[2];  // the two days of the month, "%02d" in two bytes
  int years_[2];
};

namespace detail {
// Three bytes as one number: every line of the file is compared this way.
constexpr std::uint32_t pack3(const char* w) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(w[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(w[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(w[2])) << 16;
}

// The group of a date field by its length, from date_forms.
inline constexpr auto group_by_length = [] {
  std::array<ShapeGroup, 24> groups{};
  // The classic group of each length: the filter knows those layouts.
  for (const DateForm& f : date_forms) {
    if (groups[f.length] == ShapeGroup::none) groups[f.length] = f.group;
  }
  return groups;
}();

// Which of a field's first 16 bytes are digits, and which are slashes.
struct ByteClasses {
  unsigned digits;
  unsigned slashes;
};
inline ByteClasses classify16(const char* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                      _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  return {static_cast<unsigned>(_mm_movemask_epi8(digit)),
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('/'))))};
#else
  ByteClasses c{0, 0};
  for (unsigned i = 0; i < 16; ++i) {
    c.digits |= static_cast<unsigned>(p[i] >= '0' && p[i] <= '9') << i;
    c.slashes |= static_cast<unsigned>(p[i] == '/') << i;
  }
  return c;
#endif
}
}  // namespace detail

inline bool DayFilter::may_fall_on(std::string_view f) const {
  const std::size_t n = f.size();
  if (n >= rules_.size()) return false;
  // Most fields are ruled out here, without a branch on their layout: the
  // bytes where a day would stand are not one of the two days'.
  const LengthRule& r = rules_[n];
  std::uint32_t at;
  std::memcpy(&at, f.data() + r.offset, sizeof at);
  at &= r.mask;
  if (at == r.targets[0] || at == r.targets[1]) return decides(f);
  if (!r.layout_decides) return false;
  // Only a field laid out as usual is surely read so; past the field the
  // bytes are its line's, which can only make a layout look unusual.
  return !laid_out_as_usual(f.data(), r);
}

inline bool DayFilter::laid_out_as_usual(const char* f, const LengthRule& r) {
  const detail::ByteClasses c = detail::classify16(f);
  return (c.digits & r.digits_checked) == r.digits_set &&
         (c.slashes & r.slashes_checked) == r.slashes_set;
}

int weekday_index(std::string_view word);
bool falls_on(const ScheduleEntry& entry, const DayRecord& day);
// The first day from `from` on that the entry falls on, looked for over
// the next eight years (a 29 February comes at least that often); nothing
// when there is none.
std::optional<DayRecord> next_day_on(const ScheduleEntry& entry, const DayRecord& from);
bool still_to_come(const ScheduleEntry& entry, const DayRecord& today);

// scanf's "%d" on text[pos...]: white space, a sign, digits. Returns false,
// like a matching failure, when no digit follows. Values beyond long's
// range saturate and are then narrowed to int, as glibc stores them.
bool scan_decimal(std::string_view text, std::size_t& pos, int& out);

}  // namespace mekuri
