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

// The first byte where a text stops being UTF-8, after an ASCII run of any
// length (ASCII is passed over eight bytes at a time) and after characters.
TEST(Utf8Break, FoundWhereverItStands) {
  const std::pair<std::string, std::size_t> texts[] = {
      {"", std::string::npos},
      {"会議 10:00 😀", std::string::npos},
      {"会\xE8\xAD", 3},
      {"\xC0\xAF", 0},
      {"é\x80", 2},
  };
  for (const auto& [text, at] : texts) {
    EXPECT_EQ(utf8_breaks_at(text), at) << ::testing::PrintToString(text);
  }
  for (std::size_t run = 0; run <= 20; ++run) {
    const std::string ascii(run, 'a');
    for (std::string_view bad : {"\x80", "\xE3\x81", "\xC0\xAF", "\xFF"}) {
      EXPECT_EQ(utf8_breaks_at(ascii + std::string(bad) + "abcdefghij"), run) << run << " " << bad;
    }
    EXPECT_EQ(utf8_breaks_at(ascii + "会" + ascii), std::string::npos) << run;
  }
}

}  // namespace
}  // namespace mekuri
