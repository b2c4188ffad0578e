#include "console/pager.h"

namespace mekuri {

bool Pager::page_check() {
  if (line_count_ % page_lines != 0 || !pausing_) return false;
  more_prompt();
  line_count_ += 1;
  return true;
}

void Pager::more_prompt() {
  console_.carriage_return();
  console_.clear_to_end_of_line();
  console_.print("-- more --");
  console_.read_key();
  console_.carriage_return();
  console_.clear_to_end_of_line();
  console_.print("　　　　");
}

}  // namespace mekuri
