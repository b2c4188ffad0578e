#include "console/utf8_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace mekuri {
namespace {

// The reference: each sequence checked by its lead byte, one after another.
bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    unsigned char b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF) {
      if (end - p < 2 || !cont(p[1])) return false;
      p += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (end - p < 3 || !cont(p[1]) || !cont(p[2])) return false;
      if (b == 0xE0 && p[1] < 0xA0) return false;   // overlong
      if (b == 0xED && p[1] >= 0xA0) return false;  // surrogate
      p += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (end - p < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3])) return false;
      if (b == 0xF0 && p[1] < 0x90) return false;   // overlong
      if (b == 0xF4 && p[1] >= 0x90) return false;  // beyond U+10FFFF
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

// The levels this processor runs, the plain ones first.
std::vector<VectorLevel> levels() {
  std::vector<VectorLevel> out;
  for (VectorLevel level :
       {VectorLevel::bytewise, VectorLevel::portable, VectorLevel::avx2, VectorLevel::avx512}) {
    if (level <= best_vector_level()) out.push_back(level);
  }
  return out;
}

const char* name(VectorLevel level) {
  const char* const names[] = {"bytewise", "portable", "avx2", "avx512"};
  return names[static_cast<int>(level)];
}

// `text` fed as a first piece of `first` bytes, then in pieces of `piece`.
bool validate(std::string_view text, VectorLevel level, std::size_t first = std::string_view::npos,
              std::size_t piece = std::string_view::npos) {
  Utf8Validator v(level);
  v.feed(text.substr(0, first));
  for (std::size_t at = std::min(first, text.size()); at < text.size();) {
    const std::string_view next = text.substr(at, piece);
    v.feed(next);
    at += next.size();
  }
  return v.finish();
}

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
      {"\xF0\x8F\xBF\xBF", false},  // overlong U+FFFF: such a file is Shift-JIS
      {"\xF5\x80\x80\x80", false},
      {"\xE4\xBC", false},          // cut short at the end
      {"\x80", false},              // lone continuation
      {"\x89\xEF\x8B\x63", false},  // Shift-JIS 会議
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(is_valid_utf8(text), valid) << ::testing::PrintToString(text);
    for (VectorLevel level : levels()) {
      EXPECT_EQ(validate(text, level), valid) << ::testing::PrintToString(text) << name(level);
    }
  }
}

// Valid text of exactly `length` bytes; `mixed`, its characters are of
// every length, else all ASCII.
std::string filler(std::size_t length, bool mixed) {
  const std::string_view characters[] = {"a", "é", "会", "😀", " ", "ﾌ", "9", "Ж", "\t"};
  std::string out;
  for (std::size_t i = 0; out.size() < length; ++i) {
    const std::string_view c = characters[mixed ? i % std::size(characters) : 0];
    out += out.size() + c.size() <= length ? c : "x";
  }
  return out;
}

// A lead byte that leads nothing (C0, C1, F5 to FF) alone, and with one to
// three continuation bytes after it, where it looks like a sequence.
std::vector<std::string> bad_leads() {
  std::vector<std::string> out;
  for (int lead : {0xC0, 0xC1, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF}) {
    for (std::size_t continuations = 0; continuations <= 3; ++continuations) {
      out.push_back(static_cast<char>(lead) + std::string(continuations, '\xAF'));
    }
  }
  return out;
}

// Every fault, and the valid sequences at the edge of each rule.
std::vector<std::pair<std::string, bool>> judged_sequences() {
  std::vector<std::pair<std::string, bool>> out = {
      {"\x80", false},  // lone continuations
      {"\xBF", false},
      {"\xC0\x80", false},  // overlong, two bytes
      {"\xC1\xBF", false},
      {"\xE0\x80\x80", false},  // overlong, three bytes
      {"\xE0\x80\xAF", false},
      {"\xE0\x9F\xBF", false},
      {"\xF0\x80\x80\xAF", false},  // overlong, four bytes
      {"\xF0\x8F\xBF\xBF", false},
      {"\xED\xA0\x80", false},  // surrogates
      {"\xED\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF7\xBF\xBF\xBF", false},
      {"\xF5\x80\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\xC2", false},  // cut short by what follows
      {"\xE3\x81", false},
      {"\xE4\xBC", false},
      {"\xF0\x9F\x98", false},
      {"\xC3\x28", false},  // a continuation that is none
      {"\xE4\x28\x80", false},
      {"\xF0\x9F\xC3\xA9", false},
      {"\xE4\xBC\x9A\x80", false},  // one continuation too many
      {"\xC2\x80", true},           // the edges of the rules
      {"\xDF\xBF", true},
      {"\xE0\xA0\x80", true},
      {"\xED\x9F\xBF", true},
      {"\xEE\x80\x80", true},
      {"\xF0\x90\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
  };
  for (std::string& lead : bad_leads()) out.emplace_back(std::move(lead), false);
  return out;
}

// Each sequence at every offset across two steps of the widest check, amid
// ASCII or mixed text, at the end of it too, fed whole and cut at and inside
// the sequence.
TEST(Utf8, EverySequenceJudgedAtEveryOffset) {
  constexpr std::size_t npos = std::string_view::npos;
  const auto sequences = judged_sequences();
  for (bool mixed : {false, true}) {
    const std::string after = filler(140, mixed);
    for (std::size_t offset = 0; offset <= 130; ++offset) {
      const std::string before = filler(offset, mixed);
      for (const auto& [sequence, valid] : sequences) {
        for (const std::string& text : {before + sequence + after, before + sequence}) {
          ASSERT_EQ(is_valid_utf8(text), valid) << ::testing::PrintToString(text);
          for (VectorLevel level : levels()) {
            for (auto [first, piece] : {std::pair{npos, npos},
                                        {offset, npos},
                                        {offset + 1, npos},
                                        {offset + 2, npos},
                                        {offset + 3, npos},
                                        {37, 37}}) {
              ASSERT_EQ(validate(text, level, first, piece), valid)
                  << ::testing::PrintToString(text) << " " << name(level) << " in pieces of "
                  << first << ", " << piece;
            }
          }
        }
      }
    }
  }
}

// The reader feeds the check a block at a time: each fault on either side
// of a block's end, where every level's last steps stand. Those steps depend
// only on the piece's length in whole steps of the widest level, so a 4 KiB
// piece ends as the reader's 64 KiB blocks do.
TEST(Utf8, EveryFaultJudgedAcrossTheBlockEdge) {
  constexpr std::size_t block = 4 * 1024;
  static_assert((64 * 1024 - block) % 64 == 0);
  const std::string after(100, 'a');
  for (const auto& [sequence, valid] : judged_sequences()) {
    if (valid) continue;
    for (std::size_t at = block - 70; at <= block + 70; ++at) {
      const std::string text = std::string(at, 'a') + sequence + after;
      for (VectorLevel level : levels()) {
        ASSERT_FALSE(validate(text, level, block, block))
            << ::testing::PrintToString(sequence) << " at " << at << " " << name(level);
      }
    }
  }
}

// The validator, fed in arbitrary pieces, must agree with the byte-by-byte
// reference on every text.
TEST(Utf8, PiecewiseValidatorAgreesWithTheSimpleOne) {
  const std::string pieces[] = {"a",        "会",   "\xF0\x9F\x98\x80",
                                "\xC3\xA9", "\x80", "\xE0",
                                "\xED",     "\xF4", "\xBF",
                                "\xA0",     "\x90", "\xC1",
                                "\xFF",     "\n",   "0123456789abcdef"};
  for (VectorLevel level : levels()) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
      std::string text;
      // Some long enough for the widest check to run over many bytes at once.
      int parts = static_cast<int>(rng() % (round % 4 == 0 ? 160 : 40));
      for (int i = 0; i < parts; ++i) {
        // Mostly well-formed, so that the interesting failures sit deep inside.
        text += pieces[rng() % (round % 3 == 0 ? std::size(pieces) : 4)];
      }
      Utf8Validator v(level);
      std::size_t pos = 0;
      while (pos < text.size()) {
        std::size_t len = std::min<std::size_t>(text.size() - pos, 1 + rng() % 50);
        v.feed(std::string_view(text).substr(pos, len));
        pos += len;
      }
      ASSERT_EQ(v.finish(), is_valid_utf8(text)) << ::testing::PrintToString(text) << name(level);
      ASSERT_EQ(validate(text, level), is_valid_utf8(text))
          << ::testing::PrintToString(text) << name(level);
    }
  }
}

}  // namespace
}  // namespace mekuri
