#include "schedule/reader.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace mekuri {
namespace {

// Every line, shown as the file's encoding (known at its end) gives it.
std::vector<std::string> lines_of(ScheduleFile& f) {
  std::vector<std::string> raw;
  std::string_view line;
  while (f.next_line(line)) raw.emplace_back(line);
  std::vector<std::string> out;
  for (const std::string& r : raw) out.emplace_back(f.display_text(r));
  return out;
}

// What one pass offers and takes when every line offered is wanted.
struct TakeAll {
  bool wants(std::string_view head, std::size_t number) {
    heads.emplace_back(std::to_string(number) + ":" + std::string(head));
    return true;
  }
  void take(std::string_view line, std::size_t) { taken.emplace_back(line); }
  std::vector<std::string> heads, taken;
};

using Lines = std::vector<std::string>;

// The lines a pass must offer: those with a comma in their first bytes.
Lines entries_among(const Lines& all) {
  Lines out;
  for (const std::string& l : all) {
    std::size_t comma = l.find(',');
    if (comma != std::string::npos && comma < ScheduleFile::head_room) out.push_back(l);
  }
  return out;
}

TEST(ScheduleFile, LinesAsTheListsSeeThem) {
  struct {
    const char* what;
    std::string content;
    Lines expected;
    bool utf8;
  } cases[] = {
      {"empty file", "", {}, true},
      {"a lone carriage return is a line", "\r", {""}, true},
      {"only a byte order mark", "\xEF\xBB\xBF", {}, true},
      {"last line without a line feed", "a,1\nb,2", {"a,1", "b,2"}, true},
      {"an empty line is read", "a,1\n\nb,2\n", {"a,1", "", "b,2"}, true},
      {"carriage returns dropped anywhere", "a,1\r\nb\r,2\r\n", {"a,1", "b,2"}, true},
      {"ctrl-z ends the file", "a,1\nb,2\x1a\nc,3\n", {"a,1", "b,2"}, true},
      {"ctrl-z ends the file, however long it goes on",
       "a,1\n\x1a" + std::string(65536, 'x') + "\nb,2\n",
       {"a,1"},
       true},
      {"a carriage return inside a character leaves it utf-8",
       "sun,\xE4\xBC\r\x9A\xE8\xAD\xB0\r\n",
       {"sun,会議"},
       true},
      {"controls of a text made visible", "sun,\x1b[2J\x07\tx\n", {"sun,^[[2J^G\tx"}, true},
      {"controls of a shift-jis text made visible",
       "sun,\x89\xEF\x1b]0;t\x07\x80\n",
       {"sun,会^[]0;t^G\uFFFD"},
       false},
      {"byte order mark dropped", "\xEF\xBB\xBFsun,x\n", {"sun,x"}, true},
      {"utf-8 text", "sun,会議\n", {"sun,会議"}, true},
      {"shift-jis text", "sun,\x89\xEF\x8B\x63\x81\x60\n", {"sun,会議〜"}, false},
      {"shift-jis half-width kana where a wide step of the utf-8 check ends",
       "sun," + std::string(62, 'a') + "\xC1\xAC\xDD\xBD" + std::string(19, 'a') + "\n",
       {"sun," + std::string(62, 'a') + "ﾁｬﾝｽ" + std::string(19, 'a')},
       false},
      {"one stray byte makes it shift-jis",
       "sun,会議\nmon,\x82\xA0\n",
       {"sun,莨夊ｭｰ", "mon,あ"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = ScheduleFile::from_bytes(c.content);
    ASSERT_TRUE(f);
    EXPECT_EQ(lines_of(*f), c.expected);
    EXPECT_EQ(f->is_utf8(), c.utf8);
    // One pass sees the same lines, and offers those that can be entries.
    auto again = ScheduleFile::from_bytes(c.content);
    TakeAll all;
    EXPECT_EQ(again->scan(all), c.expected.size());
    std::vector<std::string> shown;
    for (const std::string& t : all.taken) shown.emplace_back(again->display_text(t));
    EXPECT_EQ(shown, entries_among(c.expected));
    EXPECT_EQ(again->is_utf8(), c.utf8);
  }
}

TEST(ScheduleFile, LongLinesAcrossBlocksStayWhole) {
  std::string text(200000, 'x');
  std::string content = "sun," + text + "\n";
  // A multi-byte character cut by a block boundary is still UTF-8.
  std::string padding(65536 - 2, 'y');
  content += padding + "会\n";
  auto f = ScheduleFile::from_bytes(content);
  ASSERT_TRUE(f);
  EXPECT_EQ(lines_of(*f), (Lines{"sun," + text, padding + "会"}));
  EXPECT_TRUE(f->is_utf8());
}

// Lines, carriage returns, a Ctrl-Z and characters cut by the edge between
// two reads of the file, wherever it falls.
TEST(ScheduleFile, BlockEdgesCutNothing) {
  // A first line that fills the first read up to its last byte but one.
  const std::string first = "sun," + std::string(64 * 1024 - 5, 'a');
  struct {
    const char* what;
    std::string tail;  // from the block's last byte on
    Lines expected;    // the first entry is what the first line ends with
    bool utf8;
  } cases[] = {
      {"line feed as the block's last byte", "\nsun,b\n", {"", "sun,b"}, true},
      {"line feed as the next block's first byte", "x\nsun,b\n", {"x", "sun,b"}, true},
      {"carriage return before the edge", "\r\nsun,b\r\n", {"", "sun,b"}, true},
      {"carriage return after the edge", "x\r\nsun,b\n", {"x", "sun,b"}, true},
      {"ctrl-z as the next block's first byte", "x\x1asun,b\n", {"x"}, true},
      {"a head cut by the edge", "\nsu\rn,b\n", {"", "sun,b"}, true},
      {"a character cut by the edge", "a\xE4\xBC\x9A,b\n", {"a会,b"}, true},
      // Lines kept before it are decoded as Shift-JIS all the same.
      {"the only Shift-JIS byte in the last block", "\nsun,\x82\xA0\n", {"", "sun,あ"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lines expected = c.expected;
    expected.front() = first + expected.front();
    auto f = ScheduleFile::from_bytes(first + c.tail);
    EXPECT_EQ(lines_of(*f), expected);
    EXPECT_EQ(f->is_utf8(), c.utf8);
    auto again = ScheduleFile::from_bytes(first + c.tail);
    TakeAll all;
    EXPECT_EQ(again->scan(all), expected.size());
    Lines shown;
    for (const std::string& t : all.taken) shown.emplace_back(again->display_text(t));
    EXPECT_EQ(shown, expected);
  }
}

TEST(ScheduleFile, APipeIsReadAsItComesEvenAByteAtATime) {
  const std::string content =
      "\xEF\xBB\xBFsun,a\r\nno comma\nmon,\x1b[b\n\x1a"
      "aaa,x\n";
  int error = 0;
  auto f = ScheduleFile::read_from(std::make_unique<MemorySource>(content, 1), error);
  ASSERT_TRUE(f);
  TakeAll all;
  EXPECT_EQ(f->scan(all), 3u);
  EXPECT_EQ(all.heads, (Lines{"0:sun,", "2:mon,"}));
  EXPECT_EQ(all.taken, (Lines{"sun,a", "mon,\x1b[b"}));
}

// A line that no list shows is not kept however long it is, and a line with
// no comma near its start is no entry: /dev/zero reads forever at no cost.
TEST(ScheduleFile, LinesThatAreNoEntryAreNeverOffered) {
  const std::string content = std::string(30, 'x') + ",late comma\n" + "sun," +
                              std::string(3 << 20, 'y') + "\n" + std::string(23, 'z') + ",\n";
  auto f = ScheduleFile::from_bytes(content);
  struct Refuse {
    bool wants(std::string_view head, std::size_t) {
      heads.emplace_back(head);
      return false;
    }
    void take(std::string_view, std::size_t) { ++taken; }
    Lines heads;
    int taken = 0;
  } refuse;
  EXPECT_EQ(f->scan(refuse), 3u);
  EXPECT_EQ(refuse.heads, (Lines{"sun,", std::string(23, 'z') + ","}));
  EXPECT_EQ(refuse.taken, 0);
}

// One bad sequence in an ASCII file makes it Shift-JIS wherever it stands:
// in the check's first steps, at the end of a block, in the next block.
TEST(ScheduleFile, OneBadSequenceAnywhereDecidesTheEncoding) {
  const std::string_view sequences[] = {
      "\xE3\x81",     "\xC0\x80",         "\xC0\xAF", "\xC1\xBF", "\xE0\x80\x80",
      "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80",     "\xC0",     "\xC1",
      "\xF5",         "\xF5\x80\x80\x80", "\xFF",     "\xFF\xBF"};
  constexpr std::size_t block = 64 * 1024;
  std::vector<std::size_t> offsets;
  for (std::size_t at = 4; at <= 134; ++at) offsets.push_back(at);
  for (std::size_t at = block - 70; at <= block + 70; ++at) offsets.push_back(at);
  for (std::string_view sequence : sequences) {
    for (std::size_t at : offsets) {
      const std::string content =
          "sun," + std::string(at - 4, 'a') + std::string(sequence) + std::string(21, 'a') + "\n";
      auto f = ScheduleFile::from_bytes(content);
      TakeAll all;
      ASSERT_EQ(f->scan(all), 1u);
      ASSERT_FALSE(f->is_utf8()) << ::testing::PrintToString(sequence) << " at " << at;
    }
  }
}

// A source that fails on its first read, as a folder on some file systems
// or a file on a failing disk does.
TEST(ScheduleFile, AFileThatCannotBeReadIsNone) {
  struct Failing : ByteSource {
    long read(char*, std::size_t, int& error) override {
      error = EIO;
      return -1;
    }
  };
  int error = 0;
  EXPECT_FALSE(ScheduleFile::read_from(std::make_unique<Failing>(), error));
  EXPECT_EQ(error, EIO);
}

TEST(ScheduleFile, WithoutTheShiftJisConversionOnlyAsciiIsShown) {
  auto f = ScheduleFile::from_bytes("sun,\x89\xEFx\n", 64 * 1024, "NO-SUCH-CHARSET");
  ASSERT_TRUE(f);
  EXPECT_EQ(lines_of(*f), (Lines{"sun,\uFFFD\uFFFDx"}));
  EXPECT_TRUE(f->cannot_decode());
}

}  // namespace
}  // namespace mekuri
