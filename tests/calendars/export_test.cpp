#include "calendars/export.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/clock.h"
#include "schedule/check.h"
#include "schedule/reader.h"
#include "support.h"

namespace mekuri {
namespace {

struct Exported {
  std::string out;
  std::string err;
  bool operator==(const Exported&) const = default;
};

// The export of `bytes`, read in blocks of `file_block` bytes and handed to
// `work.workers` threads in blocks of `work.block_bytes`.
Exported run_export(const std::string& bytes, std::size_t file_block, const ExportWork& work,
                    const Zone& zone = testing::tokyo_zone()) {
  testing::FakeScreen screen;
  auto file = ScheduleFile::from_bytes(bytes, file_block);
  const ExportEnd end = export_schedule(*file, "s.dat", zone, 1798761600, &testing::test_code(),
                                        nullptr, screen.console, screen.errors, work);
  EXPECT_EQ(end, ExportEnd::written);
  return {screen.text(), screen.error_text()};
}

std::string repeated(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

// Lines of every shape, and some that are no entry, with a message or none.
const std::string mixed =
    "a comment without a comma\n"
    "mon@09:00-10:00,朝会\n"
    "12/24,クリスマス;イブ,\\ と改行\n"
    "13/45,どの月にもない日\n"
    "#2027/01/05@10:00,大事な打ち合わせ\n"
    "wed@25:00,時刻が日を越える\n"
    "fri#2@19:00,第二金曜\n"
    "**/31,月末\n"
    "2027/**/15@08:30-09:00,毎月十五日\n"
    "mon@09:00-10:00,朝会\n"
    "2026/02/30,ない日\n"
    "sat,\x1b[31m色\x7f\n";

struct Case {
  const char* name;
  std::string bytes;
  std::size_t smallest_file_block = 1;  // a megabyte a byte at a time is slow, and no surer
};

// What cutting the file in blocks could get wrong: the order of the events
// and of the messages, the line numbers past each block, the repeat counts
// of equal lines, a line longer than a block, a block edge between a
// carriage return and its line feed or inside a character, the file's end.
std::vector<Case> block_cases() {
  std::string long_line = "thu@12:00," + std::string(300, 'x') + "長い\n";
  std::string too_long = "1/1," + std::string(longest_checked_line + 10, 'y') + "\n";
  return {
      {"empty", ""},
      {"only a byte order mark", "\xEF\xBB\xBF"},
      {"a byte order mark before the lines",
       "\xEF\xBB\xBF"
       "mon,月曜\ntue,火曜\n"},
      {"mixed shapes and messages", mixed},
      {"the same again and again", repeated(mixed, 9)},
      {"no line feed at the end", "mon,月曜\ntue,火曜"},
      {"blank lines and a lone carriage return at the end", "\n\nmon,月曜\n\n\r"},
      {"carriage returns", "mon,月曜\r\ntue,火\r曜\r\n13/45,ない\r\n\r\nwed,水曜\r\n"},
      {"a line longer than any block", "mon,月曜\n" + long_line + "tue,火曜\n" + long_line},
      {"a line past the longest read", "mon,月曜\n" + too_long + "tue,火曜\n", 4096},
      {"a Ctrl-Z before the end", "mon,月曜\ntue,火曜\x1a\nwed,読まれない\n"},
      {"Shift-JIS after UTF-8 texts", "mon,月曜\n" + repeated("tue,ascii\n", 40) +
                                          "wed,\x90\x85\x97\x6a\x93\xfa\n" +
                                          "thu,\x96\xd8\x97\x6a\n13/45,\x82\xa0\n"},
      {"Shift-JIS from the start", "mon,\x8c\x8e\x97\x6a\ntue,\x89\xce\x97\x6a\n"},
  };
}

TEST(ExportInBlocks, BlocksAndThreadsWriteWhatOnePassWrites) {
  // The single pass in one block is the reference; the file's own blocks
  // decide where its encoding turns, so each is compared at the same one.
  const std::vector<ExportWork> works = {{0, 1}, {3, 1}, {3, 7}, {2, 64}, {8, 4096}};
  for (const Case& c : block_cases()) {
    for (const std::size_t file_block : {1u, 3u, 7u, 16u, 4096u, 64u * 1024u}) {
      if (file_block < c.smallest_file_block) continue;
      const Exported one = run_export(c.bytes, file_block, {0, 1u << 30});
      for (const ExportWork& work : works) {
        EXPECT_EQ(run_export(c.bytes, file_block, work), one)
            << c.name << ", file block " << file_block << ", " << work.workers
            << " workers, blocks of " << work.block_bytes;
      }
    }
  }
}

TEST(ExportInBlocks, MessagesKeepTheirLinesAndOrder) {
  const Exported e = run_export(repeated(mixed, 2), 5, {3, 1});
  EXPECT_EQ(e.err,
            "mekuri: s.dat:4: 月「13」は01〜12か**にしてね。\n"
            "mekuri: s.dat:4: 日「45」はどの月にもないわ。\n"
            "mekuri: s.dat:6: 時刻が 24 時を越えているから、書き出さないわ。\n"
            "mekuri: s.dat:11: 2026年2月30日はないわ。\n"
            "mekuri: s.dat:16: 月「13」は01〜12か**にしてね。\n"
            "mekuri: s.dat:16: 日「45」はどの月にもないわ。\n"
            "mekuri: s.dat:18: 時刻が 24 時を越えているから、書き出さないわ。\n"
            "mekuri: s.dat:23: 2026年2月30日はないわ。\n");
}

// The count after each UID's hash, in the order of the events.
std::vector<int> uid_counts(const std::string& ics) {
  std::vector<int> counts;
  for (std::size_t at = ics.find("\r\nUID:"); at != std::string::npos;
       at = ics.find("\r\nUID:", at + 1)) {
    counts.push_back(std::stoi(ics.substr(at + 6 + 17)));
  }
  return counts;
}

TEST(ExportInBlocks, EqualLinesAreCountedInTheFilesOrder) {
  // Some lines many times (past what a slot of the table counts), most
  // once, in blocks that threads finish in any order.
  std::string bytes;
  std::vector<std::string> lines;
  for (int i = 0; i < 6000; ++i) {
    const std::string line = i % 50 == 0  ? "mon,毎週"
                             : i % 7 == 0 ? "tue," + std::to_string(i % 21)
                                          : "wed," + std::to_string(i);
    lines.push_back(line);
    bytes += line + "\n";
  }
  std::map<std::string, int> seen;
  std::vector<int> expected;
  for (const std::string& line : lines) expected.push_back(seen[line]++);
  for (const ExportWork work : {ExportWork{0, 64}, ExportWork{4, 64}, ExportWork{4, 8}}) {
    EXPECT_EQ(uid_counts(run_export(bytes, 64 * 1024, work).out), expected)
        << work.workers << " workers, blocks of " << work.block_bytes;
  }
  EXPECT_EQ(seen["mon,毎週"], 120);
}

}  // namespace
}  // namespace mekuri
