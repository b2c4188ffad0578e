/*
 * Runs SystemFiles, FdSource and read_calendars against the real file system and a real pipe, so
 * the kernel's own errno values, modes and links decide the results. Content is read back by
 * handing an opened source to ScheduleFile and asking for one line at a time. The folder test puts
 * in a reader that only records the texts it is given.
 */
#include "driver/system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "calendars/calendar.h"
#include "schedule/reader.h"
#include "support.h"

namespace mekuri {
namespace {

TEST(SystemFiles, WhyAFileDoesNotOpen) {
  const std::string loop = testing::temp_path("loop.dat");
  // The link is its own target, so following it never ends and the kernel answers ELOOP.
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  const std::pair<std::string, int> cases[] = {
      {"/", EISDIR}, {"/nonexistent/file.dat", ENOENT}, {loop, ELOOP}};
  SystemFiles files;
  for (const auto& [path, expected] : cases) {
    int error = 0;
    EXPECT_FALSE(files.open(path, error)) << path;
    EXPECT_EQ(error, expected) << path;
  }
}

TEST(SystemFiles, MakesTheFoldersOnTheWayAndNeverReplacesAFile) {
  SystemFiles files;
  const std::string folder = testing::temp_path("made/deeper");
  const std::string path = folder + "/mekuri/mekuri.dat";
  ASSERT_FALSE(files.exists(path));
  ASSERT_EQ(files.create(path, "sun,a\n"), 0);
  for (const std::string& made : {folder, folder + "/mekuri"}) {
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  EXPECT_TRUE(files.exists(path));
  // The second text differs from the first, so the read below shows which of them the file holds.
  EXPECT_EQ(files.create(path, "mon,b\n"), EEXIST);

  int error = 0;
  auto file = ScheduleFile::read_from(files.open(path, error), error);
  ASSERT_TRUE(file);
  std::string_view line;
  ASSERT_TRUE(file->next_line(line));
  EXPECT_EQ(line, "sun,a");
  EXPECT_TRUE(file->close());
}

// A pipe hands over what has been written so far; the rest comes later.
TEST(SystemFiles, APipeIsReadAsItComes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Six bytes make the first line and two begin the next. The write end is still open, so a reader
  // that waited for the end of the pipe would block in next_line.
  ASSERT_EQ(write(fds[1], "sun,a\nmo", 8), 8);
  int error = 0;
  auto file = ScheduleFile::read_from(std::make_unique<FdSource>(fds[0]), error);
  ASSERT_TRUE(file);
  std::string_view line;
  ASSERT_TRUE(file->next_line(line));
  EXPECT_EQ(line, "sun,a");
  ASSERT_EQ(write(fds[1], "n,b\n", 4), 4);
  // Without this close the last next_line would wait for more bytes and not report the end.
  close(fds[1]);
  ASSERT_TRUE(file->next_line(line));
  EXPECT_EQ(line, "mon,b");
  EXPECT_FALSE(file->next_line(line));
}

// A calendar folder on the disk: its .ics files in every subfolder, read
// once each; a link back up is told about, a second way to one folder is not.
TEST(SystemFiles, CalendarFolderWithLinks) {
  struct Names : CalendarReader {
    CalendarReading read(std::string_view ics, const DayRecord&, int, bool, bool) override {
      texts.emplace_back(ics);
      return {};
    }
    std::vector<std::string> texts;
  } reader;
  const std::string root = testing::temp_path("calendars/home");
  testing::write_temp_file("calendars/home/a.ics", "a");
  testing::write_temp_file("calendars/home/sub/b.ICS", "b");
  testing::write_temp_file("calendars/home/sub/notes.txt", "n");
  ASSERT_EQ(symlink(root.c_str(), (root + "/sub/up").c_str()), 0);
  ASSERT_EQ(symlink((root + "/sub").c_str(), (root + "/again").c_str()), 0);
  SystemFiles files;
  const CalendarDays days = read_calendars({root}, files, reader, make_day(2026, 12, 20), false);
  EXPECT_EQ(reader.texts, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(days.problems.size(), 1u);
  // The path runs through again, so the walk entered sub by that link, and sub under its own name
  // was the second way that goes unreported.
  EXPECT_EQ(days.problems[0].path, root + "/again/up");
}

}  // namespace
}  // namespace mekuri
