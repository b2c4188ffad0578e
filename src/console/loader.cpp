/*
 * Builds one Japanese sentence from a LoadFailure, its attempts joined by 、 in brackets, or a
 * fixed phrase when none was made.
 */
#include "console/loader.h"

namespace mekuri {

std::string describe(const LoadFailure& failure) {
  std::string text = failure.what + " を読み込めないわ（";
  if (failure.tried.empty()) text += "読み込む手段がないの";
  for (std::size_t i = 0; i < failure.tried.size(); ++i) {
    if (i > 0) text += "、";
    text += failure.tried[i].place + ": " + failure.tried[i].reason;
  }
  return text + "）。";
}

}  // namespace mekuri
