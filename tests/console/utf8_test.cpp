#include "console/utf8.h"

#include <gtest/gtest.h>

namespace mekuri {
namespace {

TEST(VisibleText, ControlsShownAsCatDashVShowsThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"会議 10:00", "会議 10:00"},
      {"\x1b[2Jclear", "^[[2Jclear"},
      {std::string("a\0b", 3), "a^@b"},
      {"bell\x07", "bell^G"},
      {"tab\tstays", "tab\tstays"},
      {"del\x7f", "del^?"},
      {"\xC2\x9B"
       "31m",
       "\uFFFD"
       "31m"},                                             // C1 CSI
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\uFFFD\uFFFD\u00A0"},  // U+00A0 is no control
      {"\x1b]0;title\x07", "^[]0;title^G"},
      // Longer texts are looked at sixteen bytes at a time: a control in the
      // second look, one across two looks, one in the overlapping last look.
      {"0123456789abcdef\x1b[m", "0123456789abcdef^[[m"},
      {"0123456789abcde\xC2\x85x", "0123456789abcde\uFFFDx"},
      {"0123456789abcdefghijklmnopqrstuv\x7f", "0123456789abcdefghijklmnopqrstuv^?"},
      {"\t0123456789abcdefghij\t", "\t0123456789abcdefghij\t"},
      {"予定がたくさんある\xC2\xA0日", "予定がたくさんある\xC2\xA0日"},
  };
  for (const auto& [text, shown] : cases) {
    std::string out;
    append_visible(text, out);
    EXPECT_EQ(out, shown) << ::testing::PrintToString(text);
    EXPECT_EQ(has_controls(text), text != shown) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace mekuri
