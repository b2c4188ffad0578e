#pragma once
// The page line counter: the sections count the lines they finish, and at
// their check points a count that is a multiple of 23 pauses with
// "-- more --".

#include "console/console.h"

namespace mekuri {

inline constexpr int page_lines = 23;

class Pager {
 public:
  // `pausing` is false with -m and for stream output; counting goes on.
  // `start` is the count of the lines already on the screen.
  Pager(Console& console, bool pausing, int start = 0)
      : console_(console), pausing_(pausing), line_count_(start) {}

  void add(int lines) { line_count_ += lines; }
  // True when it paused: the prompt's line then holds the day lists' indent.
  bool page_check();
  int line_count() const { return line_count_; }

 private:
  void more_prompt();

  Console& console_;
  bool pausing_;
  int line_count_;
};

}  // namespace mekuri
