/*
 * Checks that reading a list of names from an in-memory folder hands over one result for each
 * name, in the order asked, whether the file is read, too big, missing, a folder or locked.
 */
#include "console/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace mekuri {
namespace {

// What one call of the reader's callback delivered. A file over the limit has too_big set and
// error 0, so both must be looked at before empty bytes mean an empty file.
struct Handed {
  std::size_t index;
  std::string bytes;
  int error;
  bool too_big;
};

std::vector<Handed> read_all(FileSystem& files, const std::string& folder,
                             const std::vector<std::string>& names, long long largest) {
  std::vector<Handed> handed;
  files.read_folder_files(folder, names, largest, nullptr, [&](std::size_t i, FolderFile& file) {
    // The bytes are copied, so the results stay valid after the read.
    handed.push_back({i, file.bytes, file.error, file.too_big});
  });
  return handed;
}

// Each file is handed over in the order asked, whole or with why not, read
// in one block or in steps as a pipe is.
TEST(MemoryFiles, ReadsTheFilesOfAFolderInOrder) {
  for (const std::size_t step : {std::size_t{0}, std::size_t{3}}) {
    SCOPED_TRACE(step);
    MemoryFiles files;
    files.step = step;
    files.add("cal/a.ics", "0123456789");
    files.add("cal/b.ics", "");
    files.add("cal/big.ics", "0123456789ab");
    files.add_folder("cal/sub.ics");
    files.unreadable["cal/locked.ics"] = EACCES;
    // The limit is inclusive: a.ics has exactly 10 bytes and is read, big.ics has 12 and is
    // refused without any bytes.
    const std::vector<Handed> handed = read_all(
        files, "cal/", {"big.ics", "a.ics", "none.ics", "sub.ics", "locked.ics", "b.ics"}, 10);
    const std::vector<Handed> expected = {{0, "", 0, true},       {1, "0123456789", 0, false},
                                          {2, "", ENOENT, false}, {3, "", EISDIR, false},
                                          {4, "", EACCES, false}, {5, "", 0, false}};
    ASSERT_EQ(handed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(handed[i].index, expected[i].index);
      EXPECT_EQ(handed[i].bytes, expected[i].bytes);
      EXPECT_EQ(handed[i].error, expected[i].error);
      EXPECT_EQ(handed[i].too_big, expected[i].too_big);
    }
  }
}

}  // namespace
}  // namespace mekuri
