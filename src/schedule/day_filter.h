#pragma once
// A quick test of date fields against two days (today and tomorrow), told
// from their bytes alone: false only where parse_date_field and falls_on
// would say no for both. It decides the usual layouts without reading them,
// so that a pass over a large file parses only the lines that may be shown.
// What it knows of each length comes from the date_forms rows.

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "civil/day.h"
#include "schedule/forms.h"

namespace mekuri {

// Which of a field's first 16 bytes are digits, and which are slashes, a
// bit each.
struct ByteClasses {
  unsigned digits;
  unsigned slashes;
  bool operator==(const ByteClasses&) const = default;
};

// The same answer byte by byte: built and tested on every machine.
inline ByteClasses classify16_plain(const char* p) {
  ByteClasses c{0, 0};
  for (unsigned i = 0; i < 16; ++i) {
    c.digits |= static_cast<unsigned>(p[i] >= '0' && p[i] <= '9') << i;
    c.slashes |= static_cast<unsigned>(p[i] == '/') << i;
  }
  return c;
}

// The filter's one use of vector instructions.
inline ByteClasses classify16(const char* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                      _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  return {static_cast<unsigned>(_mm_movemask_epi8(digit)),
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('/'))))};
#else
  return classify16_plain(p);
#endif
}

class DayFilter {
 public:
  // With `ranges_day`, a field of a time range's length may also fall on
  // that day (yesterday, whose ranges past midnight still run today).
  DayFilter(const DayRecord& first, const DayRecord& second, const DayRecord* ranges_day = nullptr);
  // Inline: the pass over the file asks it of almost every line. The field
  // is looked at 16 bytes at once: that many must be readable from its
  // start (the rest of its line, or padding).
  bool may_fall_on(std::string_view field) const;

  static constexpr std::size_t readable = 16;

  // What a length's classic form tells the filter, read from its layout.
  struct LengthRule {
    ShapeGroup group = ShapeGroup::none;
    // Where its day stands and how many bytes name it there, and what
    // stands there on the days (set by the filter; none matches here).
    std::uint32_t offset = 0;
    std::uint32_t mask = 0;
    std::uint32_t targets[3] = {~0u, ~0u, ~0u};
    bool range = false;                        // a time range's length
    std::array<int, 4> times{-1, -1, -1, -1};  // where its hh, mm, hh, mm stand
    bool layout_decides = false;               // an unusual layout is a maybe
    // The usual layout up to the day: digits where the year and the day
    // stand and none after the day, slashes after the year and the month
    // and none within the month.
    std::uint16_t digits_checked = 0, digits_set = 0;
    std::uint16_t slashes_checked = 0, slashes_set = 0;
    int year_at = -1;
    int word_end = -1;  // the '@' after a weekday word, when times follow
  };
  static constexpr std::size_t lengths = longest_field + 1;

 private:
  // The field's bytes where it names a day are one of the days'.
  bool decides(std::string_view field) const;
  // Whether a range may end before it starts: only such a range of the
  // third day runs into the first. Surely not only when its times are
  // written in digits as usual.
  static bool may_pass_midnight(const char* f, const LengthRule& r);
  // Whether the 16 bytes at f are laid out as the rule's usual layout.
  static bool laid_out_as_usual(const char* f, const LengthRule& r);

  // The rules of the forms with the two days' bytes filled in: one look
  // finds all a field's length needs.
  std::array<LengthRule, lengths> rules_;
  int years_[3];
};

namespace detail {

constexpr std::uint16_t bits_of(std::string_view layout, std::string_view chars, int last) {
  std::uint16_t b = 0;
  for (int i = 0; i <= last && i < static_cast<int>(layout.size()); ++i) {
    if (chars.find(layout[static_cast<std::size_t>(i)]) != std::string_view::npos) {
      b = static_cast<std::uint16_t>(b | 1u << i);
    }
  }
  return b;
}

constexpr DayFilter::LengthRule rule_of(const DateForm& f) {
  DayFilter::LengthRule r;
  r.group = f.group;
  r.range = f.times == FormTimes::range;
  r.times = f.places.times;
  const FormPlaces& at = f.places;
  switch (f.group) {
    case ShapeGroup::weekday:
      r.offset = static_cast<std::uint32_t>(at.word);
      r.mask = 0xFFFFFF;
      r.word_end = f.times == FormTimes::none ? -1 : at.word + 3;
      break;
    case ShapeGroup::month_day:
    case ShapeGroup::full_date: {
      r.offset = static_cast<std::uint32_t>(at.day);
      r.mask = 0xFFFF;
      r.layout_decides = true;
      const int after_day = at.day + 2;
      r.digits_set = bits_of(f.layout, "YD", after_day);
      r.digits_checked = static_cast<std::uint16_t>(r.digits_set | 1u << after_day);
      r.slashes_set = bits_of(f.layout, "/", after_day);
      r.slashes_checked =
          static_cast<std::uint16_t>(r.slashes_set | bits_of(f.layout, "M", after_day));
      r.year_at = at.year;
      break;
    }
    case ShapeGroup::nth_weekday:  // never classic
    case ShapeGroup::none:
      break;
  }
  return r;
}

// The rule of each length, from its classic form.
inline constexpr auto length_rules = [] {
  std::array<DayFilter::LengthRule, DayFilter::lengths> rules{};
  for (std::size_t n = 0; n < rules.size(); ++n) {
    // By row, not by pointer: a sanitizer build cannot compare pointers in
    // a constant expression.
    const int row = detail::classic_by_length[n];
    if (row >= 0) rules[n] = rule_of(date_forms[static_cast<std::size_t>(row)]);
  }
  return rules;
}();

// The day's bytes are read four at a time, and the layout up to the byte
// after the day must lie within the look.
constexpr bool rules_fit_the_look() {
  for (const DayFilter::LengthRule& r : length_rules) {
    if (r.offset + sizeof(std::uint32_t) > DayFilter::readable) return false;
    if (r.layout_decides && r.offset + 2 >= DayFilter::readable) return false;
  }
  return true;
}
static_assert(rules_fit_the_look(), "a form names its day beyond the filter's look");

}  // namespace detail

inline bool DayFilter::may_fall_on(std::string_view f) const {
  const std::size_t n = f.size();
  if (n >= lengths) return false;
  // Most fields are ruled out here, without a branch on their layout: the
  // bytes where a day would stand are not one of the two days'.
  const LengthRule& r = rules_[n];
  std::uint32_t at;
  std::memcpy(&at, f.data() + r.offset, sizeof at);
  at &= r.mask;
  if (at == r.targets[0] || at == r.targets[1]) return decides(f);
  if (at == r.targets[2] && may_pass_midnight(f.data(), r)) return decides(f);
  if (!r.layout_decides) return false;
  // Only a field laid out as usual is surely read so; past the field the
  // bytes are its line's, which can only make a layout look unusual.
  return !laid_out_as_usual(f.data(), r);
}

inline bool DayFilter::may_pass_midnight(const char* f, const LengthRule& r) {
  auto digits = [&](int at) {
    return f[at] >= '0' && f[at] <= '9' && f[at + 1] >= '0' && f[at + 1] <= '9';
  };
  for (const int at : r.times) {
    if (!digits(at)) return true;
  }
  const auto clock = [&](int hour_at, int minute_at) {
    return two_digit_value(f + hour_at) * 100 + two_digit_value(f + minute_at);
  };
  return clock(r.times[2], r.times[3]) < clock(r.times[0], r.times[1]);
}

inline bool DayFilter::laid_out_as_usual(const char* f, const LengthRule& r) {
  const ByteClasses c = classify16(f);
  return (c.digits & r.digits_checked) == r.digits_set &&
         (c.slashes & r.slashes_checked) == r.slashes_set;
}

}  // namespace mekuri
