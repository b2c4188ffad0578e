#pragma once
// The page line counter: the sections count the lines they finish, and at
// their check points a count that is a multiple of 23 pauses with
// "-- more --".

#include "driver/console.h"

namespace mekuri {

inline constexpr int page_lines = 23;

class Pager {
 public:
  // `pausing` is false with -m and for stream output; counting goes on.
  Pager(Console& console, bool pausing) : console_(console), pausing_(pausing) {}

  void add(int lines) { line_count += lines; }
  void page_check();

  int line_count = 0;

 private:
  void more_prompt();

  Console& console_;
  bool pausing_;
};

}  // namespace mekuri
