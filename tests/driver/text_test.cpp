#include "driver/text.h"

#include <gtest/gtest.h>

#include <random>

namespace mekuri {
namespace {

TEST(Utf8, ValidityOfKnownTexts) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ascii", true},
      {"会議〜☆ﾌﾟﾝ", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xE4\xBC", false},          // cut short at the end
      {"\x80", false},              // lone continuation
      {"\x89\xEF\x8B\x63", false},  // Shift-JIS 会議
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(is_valid_utf8(text), valid) << ::testing::PrintToString(text);
    Utf8Validator v;
    v.feed(text);
    EXPECT_EQ(v.finish(), valid) << ::testing::PrintToString(text);
  }
}

// The sixteen-at-a-time validator, fed in arbitrary pieces, must agree with
// the byte-by-byte one on every text.
TEST(Utf8, PiecewiseValidatorAgreesWithTheSimpleOne) {
  std::mt19937 rng(7);
  const std::string pieces[] = {"a",        "会",   "\xF0\x9F\x98\x80",
                                "\xC3\xA9", "\x80", "\xE0",
                                "\xED",     "\xF4", "\xBF",
                                "\xA0",     "\x90", "\xC1",
                                "\xFF",     "\n",   "0123456789abcdef"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int parts = static_cast<int>(rng() % 40);
    for (int i = 0; i < parts; ++i) {
      // Mostly well-formed, so that the interesting failures sit deep inside.
      text += pieces[rng() % (round % 3 == 0 ? std::size(pieces) : 4)];
    }
    Utf8Validator v;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t len = std::min<std::size_t>(text.size() - pos, 1 + rng() % 50);
      v.feed(std::string_view(text).substr(pos, len));
      pos += len;
    }
    ASSERT_EQ(v.finish(), is_valid_utf8(text)) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace mekuri
