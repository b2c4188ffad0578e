#pragma once
// "-- more --": the pages of a run's output on a terminal. The console
// counts every row as the screen shows it, where it is written; before a
// row that would push a row not yet seen off the top of the window, the
// pager shows its prompt on the window's last row and waits for a key.

#include "console/console.h"

namespace mekuri {

class Pager final : private PageBreaks {
 public:
  // `pausing` is false with -m and for stream output: nothing then waits.
  // The page begins on the row the cursor stands on. On a terminal the
  // window's size is read here, paused or not: the layouts fit its width.
  Pager(Console& console, bool pausing);
  ~Pager() override;
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;

  int pauses() const { return pauses_; }

 private:
  int page_full() override;
  // All of the window's rows but the prompt's, the window's size read
  // again, so that a resize counts from the next page on.
  int page_rows();

  Console& console_;
  bool pausing_;
  int pauses_ = 0;
};

}  // namespace mekuri
