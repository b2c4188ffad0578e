#include "calendars/export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/files.h"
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

// Files whose one file reads as `versions[i]` at its i-th opening, the last
// of them from then on: the export's own reading first, then its first
// passes'. A file that changes under the export.
class ChangingFiles : public MemoryFiles {
 public:
  explicit ChangingFiles(std::vector<std::string> v) : versions(std::move(v)) {}
  std::unique_ptr<ByteSource> open(const std::string& path, int& error,
                                   OpenAs as = OpenAs::regular) override {
    add(path, versions[std::min(static_cast<std::size_t>(opened), versions.size() - 1)]);
    ++opened;
    return MemoryFiles::open(path, error, as);
  }
  std::vector<std::string> versions;
  int opened = 0;
};

struct ExportedTwice {
  Exported exported;
  ExportEnd end = ExportEnd::written;
};

// The export of `s.dat` as the program opens it, which `files` can open
// again for the first passes.
ExportedTwice run_from_files(MemoryFiles& files, std::size_t file_block, const ExportWork& work) {
  testing::FakeScreen screen;
  int error = 0;
  auto file = ScheduleFile::read_from(files.open("s.dat", error, OpenAs::stream), error, "CP932",
                                      file_block);
  const ExportEnd end =
      export_schedule(*file, "s.dat", testing::tokyo_zone(), 1798761600, &testing::test_code(),
                      &files, screen.console, screen.errors, work);
  return {{screen.text(), screen.error_text()}, end};
}

// The file in blocks of a few lines, so that the first passes run.
ExportWork few_lines_a_block(int workers) {
  ExportWork work;
  work.workers = workers;
  work.block_bytes = 64;
  return work;
}

TEST(ExportTwice, FirstPassesWriteWhatOnePassWrites) {
  // One line at the first and the last; lines again many blocks on; every
  // case of the blocks' table.
  std::string far_apart = "mon,最初と最後\n";
  for (int i = 0; i < 3000; ++i) {
    far_apart += (i % 997 == 0 ? "tue,遠くでまた" : "wed," + std::to_string(i)) + "\n";
  }
  far_apart += "mon,最初と最後\n";
  std::vector<Case> cases = block_cases();
  cases.push_back({"the same line first and last, others far apart", far_apart});
  struct Way {
    const char* name;
    int first_passes;
    std::size_t filter_slots;
    std::size_t chunk;
  };
  const Way ways[] = {
      {"filters sized from the file", 2, 0, 256 * 1024},
      // 32 slots for each group of hashes: nearly every line shares one.
      {"a filter so small that every line looks repeated", 1, 1, 256 * 1024},
      {"two small filters", 2, 40, 256 * 1024},
      {"chunks of a few bytes, lines across them", 2, 64, 5},
      {"chunks of one line", 3, 4096, 40},
  };
  for (const Case& c : cases) {
    const Exported one = run_export(c.bytes, 4096, {0, 64});
    for (const Way& way : ways) {
      for (const int workers : {0, 3}) {
        MemoryFiles files;
        files.add("s.dat", c.bytes);
        ExportWork work = few_lines_a_block(workers);
        work.first_passes = way.first_passes;
        work.filter_slots = way.filter_slots;
        work.first_pass_chunk = way.chunk;
        const ExportedTwice twice = run_from_files(files, 4096, work);
        EXPECT_EQ(twice.exported, one) << c.name << ", " << way.name << ", " << workers;
        EXPECT_EQ(twice.end, ExportEnd::written) << c.name << ", " << way.name;
      }
    }
  }
}

// The hash in each UID, in order of their values.
std::vector<std::uint64_t> uid_hashes(const std::string& ics) {
  std::vector<std::uint64_t> hashes;
  for (std::size_t at = ics.find("\r\nUID:"); at != std::string::npos;
       at = ics.find("\r\nUID:", at + 1)) {
    hashes.push_back(std::stoull(ics.substr(at + 6, 16), nullptr, 16));
  }
  std::sort(hashes.begin(), hashes.end());
  return hashes;
}

TEST(ExportTwice, FirstPassesSplitLinesAsTheExportReadsThem) {
  // A line the first passes took apart otherwise would be one they never
  // saw: its slot could be another line's, which would then look changed.
  // Every event's line must be among theirs, however the chunks cut it.
  std::vector<Case> cases = block_cases();
  cases.push_back({"a Ctrl-Z inside a line, carriage returns before it",
                   repeated("mon,月曜\r\n", 30) + "tue,火\r曜\x1awed,読まれない\n"});
  cases.push_back({"a Ctrl-Z right after a line feed", repeated("mon,月曜\n", 30) + "\x1a"});
  // The longest line the reader takes as an entry.
  cases.push_back({"a line of the longest length",
                   "tue,火曜\nmon," + std::string(longest_checked_line - 4, 'y') + "\n"});
  for (const Case& c : cases) {
    const std::vector<std::uint64_t> written = uid_hashes(run_export(c.bytes, 4096, {0, 64}).out);
    for (const std::size_t chunk : {1u, 5u, 64u, 4096u, 1u << 20}) {
      for (const int workers : {0, 3}) {
        MemorySource source(c.bytes);
        const std::vector<std::uint64_t> seen = first_pass_hashes(source, workers, chunk);
        EXPECT_TRUE(std::includes(seen.begin(), seen.end(), written.begin(), written.end()))
            << c.name << ", chunks of " << chunk << ", " << workers << " workers";
      }
    }
  }
}

// Whether no two events have one UID.
bool uids_unique(const std::string& ics) {
  std::set<std::string> uids;
  std::size_t events = 0;
  for (std::size_t at = ics.find("\r\nUID:"); at != std::string::npos;
       at = ics.find("\r\nUID:", at + 1), ++events) {
    uids.insert(ics.substr(at + 6, ics.find('\r', at + 6) - at - 6));
  }
  return uids.size() == events;
}

TEST(ExportTwice, AFileThatChangesBetweenItsPassesNeverRepeatsAUid) {
  std::string hundred;
  std::string other_hundred;
  for (int i = 0; i < 100; ++i) {
    hundred += "mon," + std::to_string(i) + "\n";
    other_hundred += "tue," + std::to_string(i) + "\n";
  }
  const std::string base = "wed,一度\nthu,二度\nthu,二度\n" + hundred;
  struct Row {
    const char* name;
    std::string first_passes_read;
    std::string export_reads;
    std::size_t filter_slots;
    bool as_one_pass;  // the same document as a pass over what the export read
    bool told;
  };
  const Row rows[] = {
      // Slots enough that no two of these lines share one.
      {"a line added after the first passes", base, base + "fri,新しい\nfri,新しい\n", 1 << 20,
       true, false},
      {"a line met once there now twice", base, base + "wed,一度\n", 1 << 20, true, true},
      {"lines taken away", base, "thu,二度\n" + hundred, 1 << 20, true, false},
      // 32 slots a group: the new lines fall in slots of one old line each.
      {"every line another", hundred, other_hundred + other_hundred, 1, false, true},
  };
  for (const Row& row : rows) {
    ChangingFiles files({row.export_reads, row.first_passes_read});
    ExportWork work = few_lines_a_block(2);
    work.filter_slots = row.filter_slots;
    const ExportedTwice twice = run_from_files(files, 4096, work);
    EXPECT_EQ(files.opened, 3) << row.name;
    EXPECT_TRUE(uids_unique(twice.exported.out)) << row.name;
    const Exported one = run_export(row.export_reads, 4096, {0, 64});
    if (row.as_one_pass) {
      EXPECT_EQ(twice.exported.out, one.out) << row.name;
    }
    const std::string told =
        "mekuri: s.dat: 書き出している間にファイルが変わったから、同じ行のいくつかは前と違う "
        "UID になったかもしれないわ。もう一度書き出してね。\n";
    EXPECT_EQ(twice.exported.err, row.told ? one.err + told : one.err) << row.name;
    EXPECT_EQ(twice.end, row.told ? ExportEnd::changed : ExportEnd::written) << row.name;
  }
}

TEST(ExportTwice, WhatCannotBeReadAgainIsReadOnce) {
  // What a second opening would read differs: only a first pass reads it,
  // and a document written from lines it never met is the one-pass one.
  const std::string bytes = repeated(mixed, 20);
  const Exported one = run_export(bytes, 4096, {0, 64});
  struct Row {
    const char* name;
    std::size_t step;  // a pipe's reads, whose size is not known
    bool not_regular;
    int first_passes;
    int opened;
  };
  const Row rows[] = {
      {"a regular file", 0, false, 2, 2},  // its tables found small after one pass
      {"a pipe", 7, false, 2, 1},
      {"a named pipe or a device, refused as no regular file", 0, true, 2, 2},
      {"no first passes asked for", 0, false, 0, 1},
  };
  for (const Row& row : rows) {
    ChangingFiles files({bytes, "sat,また読むと別のもの\n"});
    files.step = row.step;
    if (row.not_regular) files.not_regular.insert("s.dat");
    ExportWork work = few_lines_a_block(2);
    work.first_passes = row.first_passes;
    const ExportedTwice twice = run_from_files(files, 4096, work);
    EXPECT_EQ(files.opened, row.opened) << row.name;
    EXPECT_EQ(twice.exported, one) << row.name;
    EXPECT_EQ(twice.end, ExportEnd::written) << row.name;
  }
}

}  // namespace
}  // namespace mekuri
