#include "schedule/reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

TEST(ScheduleFile, DirectoriesAndMissingFilesDoNotOpen) {
  EXPECT_FALSE(ScheduleFile::open("/"));
  EXPECT_FALSE(ScheduleFile::open("/nonexistent/file.dat"));
}

}  // namespace
}  // namespace mekuri
