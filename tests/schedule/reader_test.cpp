#include "schedule/reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "support.h"

namespace mekuri {
namespace {

std::vector<std::string> lines_of(ScheduleFile& f) {
  std::vector<std::string> out;
  std::string_view line;
  while (f.next_line(line)) out.emplace_back(f.display_text(line));
  return out;
}

using lines = std::vector<std::string>;

TEST(ScheduleFile, LinesAsTheListsSeeThem) {
  struct {
    const char* what;
    std::string content;
    lines expected;
    bool utf8;
  } cases[] = {
      {"empty file", "", {}, true},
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
      {"one stray byte makes it shift-jis",
       "sun,会議\nmon,\x82\xA0\n",
       {"sun,莨夊ｭｰ", "mon,あ"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = ScheduleFile::open(testing::write_temp_file("r.dat", c.content));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->is_utf8(), c.utf8);
    EXPECT_EQ(lines_of(*f), c.expected);
    f->rewind();
    EXPECT_EQ(lines_of(*f), c.expected) << "after rewind";
  }
}

TEST(ScheduleFile, LongLinesAcrossBlocksStayWhole) {
  std::string text(200000, 'x');
  std::string content = "sun," + text + "\n";
  // A multi-byte character cut by a block boundary is still UTF-8.
  std::string padding(65536 - 2, 'y');
  content += padding + "会\n";
  auto f = ScheduleFile::open(testing::write_temp_file("long.dat", content));
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->is_utf8());
  EXPECT_EQ(lines_of(*f), (lines{"sun," + text, padding + "会"}));
}

TEST(ScheduleFile, APipeIsReadWholeByEveryList) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string content = "sun,a\nmon,b\n";
  ASSERT_EQ(write(fds[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fds[1]);
  auto f = ScheduleFile::open("/dev/fd/" + std::to_string(fds[0]));
  close(fds[0]);
  ASSERT_TRUE(f);
  EXPECT_EQ(lines_of(*f), (lines{"sun,a", "mon,b"}));
  f->rewind();
  EXPECT_EQ(lines_of(*f), (lines{"sun,a", "mon,b"}));
}

TEST(ScheduleFile, WhyAFileDoesNotOpen) {
  const std::string loop = testing::temp_path("loop.dat");
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  const std::pair<std::string, int> cases[] = {
      {"/", EISDIR}, {"/nonexistent/file.dat", ENOENT}, {loop, ELOOP}};
  for (const auto& [path, expected] : cases) {
    int error = 0;
    EXPECT_FALSE(ScheduleFile::open(path, error)) << path;
    EXPECT_EQ(error, expected) << path;
  }
}

TEST(ScheduleFile, WithoutTheShiftJisConversionOnlyAsciiIsShown) {
  int error = 0;
  auto f = ScheduleFile::open(testing::write_temp_file("nosjis.dat", "sun,\x89\xEFx\n"), error,
                              "NO-SUCH-CHARSET");
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->cannot_decode());
  EXPECT_EQ(lines_of(*f), (lines{"sun,\uFFFD\uFFFDx"}));
}

}  // namespace
}  // namespace mekuri
