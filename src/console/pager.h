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

  // Lines written where no check point follows them: the next check sees
  // them.
  void count(int lines) { add(lines); }
  // Lines that end at a check point: counted, then checked. True when it
  // paused: the prompt's line then holds the day lists' indent.
  bool end_line(int lines = 1) {
    add(lines);
    return page_check();
  }
  // A line whose check point stands before it: checked, then counted, so a
  // pause comes before the line is written.
  bool begin_line() {
    const bool paused = page_check();
    add(1);
    return paused;
  }
  // Lines of the file that the list being printed does not show were read
  // here. Each had its check, but they add nothing: every check sees the
  // count the first one saw, and only the first can pause. One check stands
  // for them all.
  bool pass_unlisted_lines() { return page_check(); }

  int line_count() const { return line_count_; }

 private:
  void add(int lines) { line_count_ += lines; }
  bool page_check();
  void more_prompt();

  Console& console_;
  bool pausing_;
  int line_count_;
};

}  // namespace mekuri
