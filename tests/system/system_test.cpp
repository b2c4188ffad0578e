#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "calendars/calendar.h"
#include "console/numbers.h"
#include "driver/run.h"
#include "schedule/reader.h"
#include "support.h"
#include "system/clock.h"
#include "system/files.h"

namespace mekuri {
namespace {

TEST(SystemFiles, WhyAFileDoesNotOpen) {
  const std::string loop = testing::temp_path("loop.dat");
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
  EXPECT_EQ(files.create(path, "mon,b\n"), EEXIST);

  int error = 0;
  auto file = ScheduleFile::read_from(files.open(path, error), error);
  ASSERT_TRUE(file);
  std::string_view line;
  ASSERT_TRUE(file->next_line(line));
  EXPECT_EQ(line, "sun,a");
  EXPECT_TRUE(file->close());
}

// Many made at once where there is none yet: one wins, the others are told
// EEXIST, the file holds the winner's bytes whole, and nothing else is left.
TEST(SystemFiles, MakingAtOnceOneWinsWhole) {
  SystemFiles files;
  const std::string folder = testing::temp_path("race");
  const std::string path = folder + "/mekuri/mekuri.dat";
  constexpr int racers = 20;
  std::vector<int> results(racers, -1);
  std::vector<std::string> contents;
  for (int i = 0; i < racers; ++i)
    contents.push_back(std::string(256 * 1024, static_cast<char>('a' + i % 26)) + "\n");
  std::vector<std::thread> threads;
  for (int i = 0; i < racers; ++i) {
    threads.emplace_back([&, i] {
      results[static_cast<std::size_t>(i)] =
          files.create(path, contents[static_cast<std::size_t>(i)]);
    });
  }
  for (std::thread& t : threads) t.join();
  int won = -1;
  for (int i = 0; i < racers; ++i) {
    const int r = results[static_cast<std::size_t>(i)];
    EXPECT_TRUE(r == 0 || r == EEXIST) << r;
    if (r == 0) {
      EXPECT_EQ(won, -1) << "two won";
      won = i;
    }
  }
  ASSERT_GE(won, 0);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            contents[static_cast<std::size_t>(won)]);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/mekuri")) {
    left.push_back(entry.path().filename());
  }
  EXPECT_EQ(left, std::vector<std::string>{"mekuri.dat"});
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A pipe hands over what has been written so far; the rest comes later.
TEST(SystemFiles, APipeIsReadAsItComes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "sun,a\nmo", 8), 8);
  int error = 0;
  auto file = ScheduleFile::read_from(std::make_unique<FdSource>(fds[0]), error);
  ASSERT_TRUE(file);
  std::string_view line;
  ASSERT_TRUE(file->next_line(line));
  EXPECT_EQ(line, "sun,a");
  ASSERT_EQ(write(fds[1], "n,b\n", 4), 4);
  close(fds[1]);
  ASSERT_TRUE(file->next_line(line));
  EXPECT_EQ(line, "mon,b");
  EXPECT_FALSE(file->next_line(line));
}

// Named pipes on the disk where a calendar and the configuration are read
// are named and left at once, never waited on; the schedule file named as a
// pipe waits for its writer, which comes later, and is read whole.
TEST(SystemFiles, ANamedPipeIsReadOnlyAsTheScheduleNamed) {
  const std::string root = testing::temp_path("pipes");
  testing::write_temp_file("pipes/cal/a.ics",
                           "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//t//EN\r\nBEGIN:VEVENT\r\n"
                           "UID:a\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:ok\r\n"
                           "DTSTART:20261220T150000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
  testing::write_temp_file("pipes/config/mekuri/keep", "");
  const std::vector<std::string> pipes = {root + "/cal/pipe.ics",
                                          root + "/config/mekuri/config.toml", root + "/s.dat"};
  for (const std::string& p : pipes) ASSERT_EQ(mkfifo(p.c_str(), 0600), 0) << p;
  SystemFiles files;
  RunEnvironment env;
  env.code = &testing::test_code();
  env.config_home = root + "/config";
  testing::FixedClock clock(make_day(2026, 12, 20, 10, 20));
  testing::FakeScreen screen;
  auto running = std::async(std::launch::async, [&] {
    return run({"-n", "-c", "-m", "--calendar=" + root + "/cal", root + "/s.dat"}, env, files,
               screen.console, screen.errors, clock);
  });
  // The writer comes only after the run has begun to wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    std::ofstream writer(root + "/s.dat");
    writer << "sun,パイプの予定\n";
  }
  const bool ended = running.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!ended) {
    // Whatever waits is let go, so that the test fails rather than hangs.
    for (const std::string& p : pipes) ::close(::open(p.c_str(), O_WRONLY | O_NONBLOCK));
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(running.get(), 0);
  const std::string why = "名前付きパイプやデバイスで、普通のファイルではないから、読まないわ。";
  EXPECT_EQ(screen.error_text(),
            "mekuri: " + pipes[1] + ": " + why + "\nmekuri: " + pipes[0] + ": " + why + "\n");
  EXPECT_NE(screen.text().find("パイプの予定"), std::string::npos) << screen.text();
  EXPECT_NE(screen.text().find("ok"), std::string::npos) << screen.text();
}

// The system's zone for one test: TZ set, and put back after.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::string old_;
  bool had_ = false;
};

TEST(ZoneRules, TheOffsetOfAWallClockTime) {
  ScopedZone zone("America/New_York");
  SystemClock clock;
  constexpr long est = -5 * 3600, edt = -4 * 3600;
  struct {
    const char* what;
    DayRecord local;
    long offset;
  } cases[] = {
      {"winter", make_day(2026, 1, 10, 12, 0), est},
      {"before the spring gap", make_day(2026, 3, 8, 1, 59), est},
      {"in the gap: the offset before it", make_day(2026, 3, 8, 2, 30), est},
      {"after the gap", make_day(2026, 3, 8, 3, 0), edt},
      {"twice in autumn: the first coming", make_day(2026, 11, 1, 1, 30), edt},
      {"after the overlap", make_day(2026, 11, 1, 2, 0), est},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(clock.utc_offset_at(c.local), c.offset);
  }
}

// The time left is the time that will really pass, across a change of the
// clocks too: one hour from 01:30 to 03:30 on the spring night, four from
// 00:30 to 03:30 on the autumn one.
// The zone's name where the zone database names it, and none for a POSIX
// rule, which the export then writes in UTC.
TEST(ZoneRules, TheNameOfTheZone) {
  std::string linked;  // what /etc/localtime links to, as an unset TZ reads it
  std::error_code error;
  const std::string target = std::filesystem::read_symlink("/etc/localtime", error).string();
  if (const std::size_t at = target.find("zoneinfo/"); at != std::string::npos) {
    linked = target.substr(at + 9);
  }
  const struct {
    const char* tz;
    std::string name;
  } cases[] = {
      {nullptr, linked},
      {":/etc/localtime", linked},
      {"/etc/localtime", linked},
      {":", linked},
      {"Asia/Tokyo", "Asia/Tokyo"},
      {":Asia/Tokyo", "Asia/Tokyo"},
      {":/usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin"},
      {"UTC", "UTC"},
      {"JST-9", ""},
      {"EST5EDT,M3.2.0,M11.1.0", ""},
      {"<+0330>-3:30", ""},
      {"No/Such_Zone", ""},
      {"", ""},
      {"../../etc/passwd", ""},
      {":/tmp/not-a-zone", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(local_zone_name(c.tz), c.name) << (c.tz ? c.tz : "(unset)");
    // The clock the entry makes from $TZ names its zone the same way.
    EXPECT_EQ(SystemClock(c.tz).name(), c.name) << (c.tz ? c.tz : "(unset)");
  }
}

TEST(ZoneRules, TimeLeftAcrossADaylightSavingChange) {
  ScopedZone zone("America/New_York");
  struct {
    const char* what;
    const char* at;
    const char* entry;
    std::string next;
    int minutes_left;
    // The clock's reading, where --at cannot give it: at a time that comes
    // twice, --at is its first coming.
    std::optional<ClockReading> reading = std::nullopt;
  } cases[] = {
      {"spring, the clocks go forward", "--at=2026-03-08T01:30", "sun@03:30,x",
       "03:30 x あと01:00\n", 60},
      {"spring, a start in the gap", "--at=2026-03-08T01:30", "sun@02:30,x", "02:30 x あと01:00\n",
       60},
      {"spring, a range running across", "--at=2026-03-08T01:30", "sun@01:00-03:30,x",
       "01:00-03:30 x 実行中\n", 60},
      {"autumn, the clocks go back", "--at=2026-11-01T00:30", "sun@03:30,x", "03:30 x あと04:00\n",
       240},
      {"autumn, a start that comes twice", "--at=2026-11-01T00:30", "sun@01:30,x",
       "01:30 x あと01:00\n", 60},
      {"spring, a range of the evening before, ending after the change", "--at=2026-03-07T23:30",
       "sat@23:00-04:00,x", "23:00-04:00 x 実行中\n", 210},
      {"no change in between", "--at=2026-11-01T03:00", "sun@04:30,x", "04:30 x あと01:30\n", 90},
      {"autumn, now in the second 01:30, a start in the hour that comes twice", nullptr,
       "sun@01:45,x", "01:45 x あと15分\n", 15,
       ClockReading{1793514600, make_day(2026, 11, 1, 1, 30), -5 * 3600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFiles files;
    files.add("dst.dat", std::string(c.entry) + "\n");
    RunEnvironment env;
    env.code = &testing::test_code();
    // The zone's rules are the system's; only the reading is the test's.
    struct Clock : SystemClock {
      std::optional<ClockReading> reading;
      ClockReading now() override { return reading ? *reading : SystemClock::now(); }
    } clock;
    clock.reading = c.reading;
    auto run_with = [&](const char* form) {
      testing::FakeScreen screen;
      std::vector<std::string> args = {form, "dst.dat"};
      if (c.at != nullptr) args.insert(args.begin(), c.at);
      EXPECT_EQ(run(args, env, files, screen.console, screen.errors, clock), 0);
      return screen.text();
    };
    EXPECT_EQ(run_with("--next"), c.next);
    const nlohmann::json doc = nlohmann::json::parse(run_with("--json"));
    EXPECT_EQ(doc["today"][0]["minutes_left"], c.minutes_left);
  }
}

// Enough files that threads read ahead, each handed over in order on the
// caller's thread with its own bytes (a large one read by that thread), or
// why not, and looked at once before, on whichever thread read it, and its
// time of last reading left as it was; a folder that cannot be opened gives
// its reason for every file.
TEST(SystemFiles, ReadsTheFilesOfAFolderInOrder) {
  const std::string folder = testing::temp_path("batch");
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back(std::to_string(i) + ".ics");
    testing::write_temp_file("batch/" + names.back(), std::string(i % 7, 'x') + std::to_string(i));
  }
  // Bigger than is read ahead, though small enough to read; and too big.
  const std::string large(300 * 1024, 'l');
  testing::write_temp_file("batch/large.ics", large);
  testing::write_temp_file("batch/big.ics", std::string(400 * 1024 + 1, 'b'));
  testing::write_temp_file("batch/sub/c.ics", "c");
  const std::string loop = folder + "/loop.ics";
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  ASSERT_EQ(mkfifo((folder + "/pipe.ics").c_str(), 0600), 0);
  const std::vector<std::pair<std::string, int>> bad = {{"missing.ics", ENOENT},
                                                        {"sub", EISDIR},
                                                        {"loop.ics", ELOOP},
                                                        {"pipe.ics", not_regular_file}};
  for (std::size_t at = 0; at < bad.size(); ++at) {
    names.insert(names.begin() + static_cast<long>(70 * at + 40), bad[at].first);
  }
  names.insert(names.begin() + 120, "big.ics");
  names.insert(names.begin() + 130, "large.ics");

  // A file last read days ago is read without that time being set (the
  // first run of a day would write every inode of the folder).
  const std::string stale = folder + "/7.ics";
  const timespec days_ago[2] = {{std::time(nullptr) - 3 * 86400, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), days_ago, 0), 0);

  SystemFiles files;
  const std::thread::id caller = std::this_thread::get_id();
  std::size_t next = 0;
  // The look leaves its mark in the file, which the caller then sees.
  auto look = [](std::size_t i, FolderFile& file) { file.bytes += "|" + std::to_string(i); };
  files.read_folder_files(folder, names, 400 * 1024, look, [&](std::size_t i, FolderFile& file) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(i, next++);
    EXPECT_EQ(std::this_thread::get_id(), caller);
    const std::string mark = "|" + std::to_string(i);
    ASSERT_TRUE(file.bytes.ends_with(mark)) << file.bytes.substr(0, 40);
    file.bytes.resize(file.bytes.size() - mark.size());
    const auto known =
        std::find_if(bad.begin(), bad.end(), [&](const auto& b) { return b.first == names[i]; });
    if (known != bad.end()) {
      EXPECT_EQ(file.error, known->second);
    } else if (names[i] == "big.ics") {
      EXPECT_TRUE(file.too_big);
    } else if (names[i] == "large.ics") {
      EXPECT_EQ(file.bytes, large);
    } else {
      const int n = std::stoi(names[i]);
      EXPECT_EQ(file.error, 0);
      EXPECT_FALSE(file.too_big);
      EXPECT_EQ(file.bytes, std::string(n % 7, 'x') + std::to_string(n));
    }
  });
  EXPECT_EQ(next, names.size());
  struct stat st {};
  ASSERT_EQ(::stat(stale.c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, days_ago[0].tv_sec);

  std::vector<int> errors;
  files.read_folder_files(folder + "/none", {"a.ics", "b.ics"}, 99, nullptr,
                          [&](std::size_t, FolderFile& file) { errors.push_back(file.error); });
  EXPECT_EQ(errors, (std::vector<int>{ENOENT, ENOENT}));
}

// The readers started before anything is listed serve every folder after:
// a folder put in the place of one read before is read as it is now, what
// `help` has to do is done on the readers, all of it, by the time the files
// are handed over, and a caller that throws does not leave them behind.
TEST(SystemFiles, ReadersKeptForEveryFolder) {
  SystemFiles files;
  files.ready_folder_readers();
  const std::string folder = testing::temp_path("kept");
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back(std::to_string(i) + ".ics");
  const std::thread::id caller = std::this_thread::get_id();
  for (const std::string content : {"first", "second"}) {
    SCOPED_TRACE(content);
    std::filesystem::remove_all(folder);
    for (const std::string& name : names) testing::write_temp_file("kept/" + name, content + name);
    std::atomic<int> pieces{100};
    std::atomic<bool> on_caller{false};
    const FileSystem::Help help = [&](bool wait) {
      if (std::this_thread::get_id() == caller) on_caller = true;
      if (!wait && pieces.load() % 2 == 0) return false;  // not now: later, with `wait`
      return pieces.fetch_sub(1) > 0;
    };
    std::vector<std::string> read;
    files.read_folder_files(
        folder, names, 1024, nullptr,
        [&](std::size_t, FolderFile& file) { read.push_back(file.bytes); }, help);
    ASSERT_EQ(read.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(read[i], content + names[i]);
    EXPECT_LE(pieces.load(), 0);
    EXPECT_FALSE(on_caller);
  }
  // A caller that throws while the readers wait for room in the ring (more
  // files than it holds) leaves them ready for the next folder.
  std::vector<std::string> more;
  for (int i = 0; i < 400; ++i) {
    more.push_back(std::to_string(i) + ".ics");
    testing::write_temp_file("kept-more/" + more.back(), "x");
  }
  const std::string more_folder = testing::temp_path("kept-more");
  EXPECT_THROW(
      files.read_folder_files(more_folder, more, 1024, nullptr,
                              [](std::size_t i, FolderFile&) {
                                if (i == 5) {
                                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                  throw std::runtime_error("halfway");
                                }
                              }),
      std::runtime_error);
  std::size_t handed = 0;
  files.read_folder_files(more_folder, more, 1024, nullptr,
                          [&](std::size_t, FolderFile& file) { handed += file.bytes == "x"; });
  EXPECT_EQ(handed, more.size());
}

// A calendar folder on the disk: its .ics files in every subfolder, read
// once each; a link back up is told about, a second way to one folder is not.
TEST(SystemFiles, CalendarFolderWithLinks) {
  struct Names : CalendarReader {
    CalendarReading read(std::string_view ics, const Zone&, const DayRecord&, int, bool,
                         bool) override {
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
  const CalendarDays days =
      read_calendars({root}, files, reader, testing::utc_zone(), make_day(2026, 12, 20), false);
  EXPECT_EQ(reader.texts, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(days.problems.size(), 1u);
  EXPECT_EQ(days.problems[0].path, root + "/again/up");
}

// A big folder read with the library loading on a thread, its files looked
// at, finished and held on the readers, gives what reading each file in
// turn with the library at hand gives: the same entries and problems, in
// the same order, run after run.
TEST(SystemFiles, AFolderReadOnThreadsAsInTurn) {
  const std::string root = testing::temp_path("calendars/many");
  MemoryFiles memory;
  memory.add_folder(root);
  for (int i = 0; i < 120; ++i) {
    std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    if (i % 3 == 0) {
      ics +=
          "BEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
          "TZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    }
    // Today, tomorrow, weekly, long past; now and then a broken one.
    const char* start[] = {"20261220T090000", "20261221T103000", "20250105T080000",
                           "20101220T090000"};
    ics += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) + "\r\nSUMMARY:e" + std::to_string(i) +
           "\r\nDTSTART" + (i % 3 == 0 ? ";TZID=Asia/Tokyo:" : ":") + start[i % 4] + "\r\n";
    if (i % 4 == 2) ics += "RRULE:FREQ=WEEKLY;BYDAY=SU,MO\r\n";
    if (i % 7 == 0) ics += "DTEND:nonsense\r\n";
    if (i % 13 == 0) ics += "DTSTART:2026122\r\n";
    ics += "END:VEVENT\r\n";
    if (i % 11 == 0) ics += "BEGIN:VEVENT\r\nSUMMARY:cut\r\n";
    ics += "END:VCALENDAR\r\n";
    const std::string name = format("%03d.ics", i);
    testing::write_temp_file("calendars/many/" + name, ics);
    memory.add(root + "/" + name, ics);
  }
  auto shown = [](const CalendarDays& days) {
    std::string out;
    for (const auto* list : {&days.today, &days.tomorrow, &days.important}) {
      for (const CalendarEntry& e : *list) {
        out += e.text + format(" %d-%d", e.date.day, e.span ? e.span->start().hour : -1) + "\n";
      }
      out += "--\n";
    }
    for (const auto& p : days.problems) {
      for (const CalendarProblem& q : p.problems)
        out += p.path + format(":%zu ", q.line) + q.message + "\n";
    }
    return out;
  };
  const DayRecord day = make_day(2026, 12, 20);
  LoadingReader at_hand(&testing::test_code());
  const std::string in_turn =
      shown(read_calendars({root}, memory, at_hand, testing::utc_zone(), day, true));
  ASSERT_NE(in_turn.find("e4 "), std::string::npos) << in_turn;
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    SystemFiles files;
    LoadingReader loading(&testing::test_code());
    EXPECT_EQ(shown(read_calendars({root}, files, loading, testing::utc_zone(), day, true)),
              in_turn);
  }
}
}  // namespace
}  // namespace mekuri
