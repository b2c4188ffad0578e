/*
 * Hooks into the console's page breaks: page_full() prompts, waits for a key, wipes the prompt and
 * returns the next page's row count.
 */
#include "console/pager.h"

#include <algorithm>

namespace mekuri {

namespace {
constexpr std::string_view prompt = "-- more --";
}

Pager::Pager(Console& console, bool pausing) : console_(console), pausing_(pausing) {
  // The layouts follow the window's width with -m too.
  if (console_.mode() != OutputMode::terminal) return;
  const int rows = page_rows();
  if (pausing_) console_.set_page_breaks(this, rows);
}

Pager::~Pager() {
  // Otherwise the console would keep a pointer to a destroyed pager.
  if (pausing_) console_.set_page_breaks(nullptr, 0);
}

// 24 rows give 23; a one-row window still gives 1, not 0.
int Pager::page_rows() { return std::max(1, console_.refresh_screen_size().rows - 1); }

int Pager::page_full() {
  console_.carriage_return();
  console_.clear_to_end_of_line();
  console_.print(prompt);
  console_.read_key(prompt);
  console_.carriage_return();
  console_.clear_to_end_of_line();
  ++pauses_;
  return page_rows();
}

}  // namespace mekuri
