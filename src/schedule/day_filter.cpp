#include "schedule/day_filter.h"

namespace mekuri {

namespace {

std::uint32_t two_digits(int day) {
  return static_cast<std::uint32_t>(('0' + day / 10) | ('0' + day % 10) << 8);
}

}  // namespace

DayFilter::DayFilter(const DayRecord& first, const DayRecord& second, const DayRecord* ranges_day)
    : rules_(detail::length_rules),
      years_{first.year, second.year, ranges_day != nullptr ? ranges_day->year : first.year} {
  const DayRecord* days[3] = {&first, &second, ranges_day};
  for (LengthRule& r : rules_) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (days[k] == nullptr || (k == 2 && !r.range)) continue;
      switch (r.group) {
        case ShapeGroup::weekday:
          r.targets[k] = packed_weekday_words[static_cast<std::size_t>(days[k]->weekday)];
          break;
        case ShapeGroup::month_day:
        case ShapeGroup::full_date:
          r.targets[k] = two_digits(days[k]->day);
          break;
        case ShapeGroup::nth_weekday:
        case ShapeGroup::none:
          break;
      }
    }
  }
}

bool DayFilter::decides(std::string_view f) const {
  const LengthRule& r = rules_[f.size()];
  switch (r.group) {
    case ShapeGroup::weekday:
      // The word is what stands before the first '@': a weekday's name only
      // when that is where the layout has it, or when the field is the word.
      return r.word_end < 0 || f[static_cast<std::size_t>(r.word_end)] == '@';
    case ShapeGroup::month_day:
      // The month is left to the whole reading: a day of the month rules out
      // enough.
      return true;
    case ShapeGroup::full_date: {
      if (!laid_out_as_usual(f.data(), r)) return true;
      const int year = four_digit_value(f.data() + r.year_at);
      return year == years_[0] || year == years_[1] || year == years_[2];
    }
    case ShapeGroup::nth_weekday:
    case ShapeGroup::none:
      break;
  }
  return false;
}

}  // namespace mekuri
