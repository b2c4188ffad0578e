#pragma once
// The page counter: the sections count the lines they finish, each as the
// rows of the screen it takes, and at their check points a page that is
// full pauses with "-- more --".

#include <algorithm>

#include "console/console.h"

namespace mekuri {

// The rows of a page on the classic 80 x 24 screen: all but the prompt's.
inline constexpr int page_lines = 23;

class Pager {
 public:
  // `pausing` is false with -m and for stream output; counting goes on.
  // `start` is the count of the lines already on the screen.
  Pager(Console& console, bool pausing, int start = 0)
      : console_(console), pausing_(pausing), line_count_(start) {
    if (pausing_) read_page_size();
  }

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
  // Before an entry of `lines` lines that takes `rows` rows of the screen,
  // more when a long text wraps: when those would run past the end of the
  // page, the page ends here, so no row of it scrolls away unseen. An entry
  // whose lines do not wrap never pauses here (its checks are where they
  // always were), and neither does one taller than a page at the top of a
  // page.
  bool make_room(int lines, int rows);

  int line_count() const { return line_count_; }
  int page_rows() const { return page_rows_; }

 private:
  // Rows that wrapped at the screen's edge count with the lines they belong to.
  void add(int lines) { line_count_ += lines + console_.take_wrapped_rows(); }
  bool page_check();
  void pause();
  void more_prompt();
  void read_page_size() { page_rows_ = std::max(1, console_.refresh_screen_size().rows - 1); }

  Console& console_;
  bool pausing_;
  int line_count_;
  int page_rows_ = page_lines;
  // The count at the last prompt: a page runs from its row. On a screen that
  // keeps its size, pages end at the multiples of its page rows.
  int page_start_ = 0;
};

}  // namespace mekuri
