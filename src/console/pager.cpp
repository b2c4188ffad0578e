#include "console/pager.h"

namespace mekuri {

namespace {
constexpr std::string_view prompt = "-- more --";
}

bool Pager::page_check() {
  add(0);
  if (!pausing_ || (line_count_ - page_start_) % page_rows_ != 0) return false;
  pause();
  return true;
}

bool Pager::make_room(int lines, int rows) {
  if (!pausing_ || rows <= lines) return false;
  add(0);  // what wrapped before, the header's title on a narrow screen
  int used = (line_count_ - page_start_) % page_rows_;
  // A full page that no check has seen yet.
  if (used == 0 && line_count_ > page_start_) used = page_rows_;
  if (used <= 1 || used + rows <= page_rows_) return false;
  pause();
  return true;
}

void Pager::pause() {
  more_prompt();
  page_start_ = line_count_;
  line_count_ += 1;
  read_page_size();
}

void Pager::more_prompt() {
  console_.carriage_return();
  console_.clear_to_end_of_line();
  console_.print(prompt);
  console_.read_key(prompt);
  console_.carriage_return();
  console_.clear_to_end_of_line();
  console_.print("　　　　");
}

}  // namespace mekuri
