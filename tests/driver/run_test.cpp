#include "driver/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "console/encoding.h"
#include "driver/edit.h"
#include "support.h"

namespace mekuri {
namespace {

using testing::FakeScreen;
using testing::FixedClock;
using testing::write_temp_file;

const std::string usage_text =
    "千代乃ちゃんの予定表 version 4.22 /R.1  by RZ\n\n"
    "usage  : mekuri [option] [directory]\n"
    "option : -c      カレンダーを表示しない。\n"
    "         -j      重要な予定を表示しない。\n"
    "         -k      最後のキー入力を待つ。\n"
    "         -m      more機能を使わない。\n"
    "         -n      カラーを使わない。\n"
    "         -t[sec] sec秒待った後、終了。\n"
    "         -y      重要な予定がないとき余計な表示をしない。\n"
    "         -?      この表示\n\n";

const std::string not_found = "ファイルが見つからないわよっ。ﾌﾟﾝﾌﾟﾝ\n";

struct Digest {
  explicit Digest(std::vector<std::string> args, std::string keys = "",
                  OutputMode mode = OutputMode::stream)
      : screen(mode, std::move(keys)) {
    RunEnvironment env;
    env.program_path = [] { return std::string("/nonexistent/dir/mekuri"); };
    FixedClock clock(make_day(2026, 12, 20, 10, 20), 12345);
    status = run(args, env, screen.console, screen.errors, clock);
    text = screen.text();
    errors = screen.error_text();
  }
  FakeScreen screen;
  int status = 0;
  std::string text;
  std::string errors;
};

TEST(Run, OwnMessagesGoToStandardError) {
  const std::string dir = write_temp_file("exists.dat", "");
  const std::string folder = dir.substr(0, dir.rfind('/'));
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string output;
    std::string errors;
  } cases[] = {
      {"unknown long option",
       {"--colour", dir},
       "",
       "mekuri: 「--colour」というオプションは知らないわ（--help で一覧が見られるわよ）。\n"},
      {"a folder exists but is no file",
       {folder},
       not_found,
       "mekuri: " + folder + ": Is a directory\n"},
      {"a missing file says only what it always said", {"/nonexistent/x.dat"}, not_found, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Digest r(c.args);
    EXPECT_EQ(r.text, c.output);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(r.status, 1);
  }
}

TEST(Run, UsageAndMissingFile) {
  const std::string dir = write_temp_file("exists.dat", "");
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string output;
    int status;
  } cases[] = {
      {"-? alone", {"-?"}, usage_text, 1},
      {"-? after switches, with a missing file", {"-m", "/nonexistent.dat", "-?"}, usage_text, 1},
      {"no path and nothing beside the program", {}, not_found, 1},
      {"missing file", {"/nonexistent/x.dat"}, not_found, 1},
      {"a directory is no schedule", {dir.substr(0, dir.rfind('/'))}, not_found, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Digest r(c.args);
    EXPECT_EQ(r.text, c.output);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(Run, EndWaitAndExitStatus) {
  const std::string path = write_temp_file("empty.dat", "");
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
    int status;
    int reads;
    std::vector<int> sleeps;
  } cases[] = {
      {"no wait", {path}, "x", 0, 0, {}},
      {"-k returns the key", {path, "-k"}, "\r", 13, 1, {}},
      {"-k at end of input", {path, "-k"}, "", 0, 1, {}},
      {"-k -t20 sleeps, reads no key", {path, "-k", "-t20"}, "x", 0, 0, {20}},
      {"-t5 without -k does nothing", {path, "-t5"}, "x", 0, 0, {}},
      {"negative -t means no pause", {path, "-k", "-t-2"}, "x", 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Digest r(c.args, c.keys);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.screen.keys.reads, c.reads);
    EXPECT_EQ(r.screen.keys.sleeps, c.sleeps);
  }
}

TEST(Run, SayingIsSeededFromTheLow16BitsOfTheClock) {
  const std::string path = write_temp_file("empty.dat", "");
  Digest r({path, "-c", "-j"});
  // 12345 gives index 10; only the low 16 bits of the seconds reach the seed.
  EXPECT_NE(r.text.find("千代乃の今日の一言  人のふりして我振り回される\n"), std::string::npos);
}

}  // namespace
}  // namespace mekuri

namespace mekuri {
namespace {

std::string fixture(const std::string& name) { return std::string(MEKURI_FIXTURES) + "/" + name; }

std::string read_fixture(const std::string& name) {
  std::ifstream in(fixture(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Run, GoldenDigestOfASmallSchedule) {
  // At 10:20 on Sunday 20 December 2026, in stream mode.
  if (std::getenv("MEKURI_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(fixture("small.expected"), std::ios::binary)
        << Digest({fixture("small.dat")}).text;
  }
  const std::string expected = read_fixture("small.expected");
  ASSERT_FALSE(expected.empty());
  for (const char* name : {"small.dat", "small-sjis.dat", "small-crlf.dat"}) {
    Digest r({fixture(name)});
    EXPECT_EQ(r.text, expected) << name;
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Run, SwitchesLeaveOutSections) {
  Digest plain({fixture("small.dat"), "-c", "-j"});
  EXPECT_EQ(plain.text.find("カレンダー"), std::string::npos);
  EXPECT_EQ(plain.text.find("重要な予定"), std::string::npos);
  EXPECT_NE(plain.text.find("今日は　定例会議"), std::string::npos);

  Digest quiet({write_temp_file("none.dat", "sun,a\n"), "-y"});
  EXPECT_EQ(quiet.text.find("重要な予定"), std::string::npos);

  Digest no_color({fixture("small.dat"), "-n"});
  EXPECT_EQ(no_color.text.find("\x1b[3"), std::string::npos);
  EXPECT_NE(no_color.text.find("\x1b[;7m20"), std::string::npos);
}

TEST(Run, HolidaysByLawUnlessTheFixedTableIsAskedFor) {
  const std::string path = write_temp_file("empty.dat", "");
  auto run_on = [&](std::vector<std::string> args) {
    FakeScreen screen;
    RunEnvironment env;
    FixedClock clock(make_day(2026, 1, 12, 9, 0));  // the second Monday of January
    int status = run(args, env, screen.console, screen.errors, clock);
    return std::make_pair(status, screen.text() + screen.error_text());
  };
  auto [fixed_status, fixed] = run_on({path, "--holidays=fixed"});
  EXPECT_EQ(fixed.find("成人の日"), std::string::npos);
  EXPECT_NE(fixed.find(" \x1b[;7m12\x1b[m "), std::string::npos);
  EXPECT_NE(fixed.find(" \x1b[;31m15\x1b[m "), std::string::npos);
  for (auto args : {std::vector<std::string>{path}, {path, "--holidays=current"}}) {
    auto [current_status, current] = run_on(args);
    EXPECT_NE(current.find("（月）  ９：００  \x1b[31m成人の日\x1b[m\n"), std::string::npos);
    EXPECT_NE(current.find(" \x1b[;31;7m12\x1b[m "), std::string::npos);
    EXPECT_NE(current.find(" \x1b[m15\x1b[m "), std::string::npos);
  }
  auto [bad_status, bad] = run_on({path, "--holidays=lunar"});
  EXPECT_EQ(bad_status, 1);
  EXPECT_EQ(bad, "mekuri: --holidays には fixed か current を指定してね。\n");
}

TEST(Run, CheckModeReportsOnlyProblems) {
  const std::string bad =
      write_temp_file("bad.dat", "sun,ok\nMon,x\nsun no comma\n#2026/12/01,past\nmemo\n");
  Digest r({"--check", bad});
  EXPECT_EQ(r.text,
            bad + ":2: 曜日「Mon」は小文字で「mon」と書いてね。\n    Mon,x\n" + bad +
                ":3: カンマがないから予定にならないわ（メモのつもりならこのままでいいわよ）。\n"
                "    sun no comma\n" +
                bad +
                ":4: この重要な予定の日付はもう過ぎたから、もう表示されないわ。\n"
                "    #2026/12/01,past\n");
  EXPECT_EQ(r.status, 1);

  // The bundled example is written without a fault.
  Digest example({MEKURI_EXAMPLE, "--check"});
  EXPECT_EQ(example.text, "");
  EXPECT_EQ(example.status, 0);

  // A comment is no problem: it begins as no date field does.
  Digest comment({fixture("small.dat"), "--check"});
  EXPECT_EQ(comment.status, 0);
  EXPECT_EQ(comment.text, "");
  // Nothing else runs in the check mode: no lists, no wait for a key.
  Digest good({write_temp_file("good.dat", "sun,a\n\n12/25@10:00,b\n"), "--check", "-k"});
  EXPECT_EQ(good.text, "");
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.screen.keys.reads, 0);

  Digest missing({"--check", "/nonexistent.dat"});
  EXPECT_EQ(missing.text, not_found);
  EXPECT_EQ(missing.status, 1);
}

TEST(Run, AtRunsAsOfThatTime) {
  const std::string path = write_temp_file("at.dat", "sat@09:00,土曜の予定\n11/24,翌日\n");
  Digest r({"--at=2024-11-23T08:05", path, "-c", "-j", "-n"});
  EXPECT_NE(r.text.find("２０２４／１１／２３（土）  ８：０５  勤労感謝の日\n"), std::string::npos);
  EXPECT_NE(r.text.find("今日は　土曜の予定"), std::string::npos);
  EXPECT_NE(r.text.find("あと55分"), std::string::npos);
  EXPECT_NE(r.text.find("明日は　翌日"), std::string::npos);
  Digest date_only({"--at=2024-11-23", path, "-c", "-j", "-n"});
  EXPECT_NE(date_only.text.find("（土）  ０：００"), std::string::npos);

  for (const char* bad :
       {"--at=2026-02-30", "--at=tomorrow", "--at=2026-12-20T24:00", "--at=2026-12-20T10:20:30"}) {
    Digest e({bad, path});
    EXPECT_EQ(e.status, 1) << bad;
    EXPECT_EQ(e.text, "");
    EXPECT_EQ(e.errors.rfind("mekuri: --at の日時「", 0), 0u) << e.errors;
    EXPECT_EQ(std::count(e.errors.begin(), e.errors.end(), '\n'), 1);
  }
}

TEST(Run, HelpAndVersion) {
  Digest help({"--help", "/nonexistent.dat"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.text.substr(0, usage_text.size()), usage_text);
  EXPECT_NE(help.text.find("--holidays=current"), std::string::npos);
  Digest version({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.text, "mekuri 4.22 /R.1\n");
  Digest usage({"-?", "--help"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.text, usage_text);
}

TEST(Run, ScheduleInTheConfigurationFolder) {
  const std::string config =
      write_temp_file("config/mekuri/mekuri.dat", "sun,設定フォルダの予定\n");
  RunEnvironment env;
  env.program_path = [] { return std::string("/nonexistent/bin/mekuri"); };
  env.config_home = config.substr(0, config.find("/mekuri/mekuri.dat"));
  FakeScreen screen;
  FixedClock clock(make_day(2026, 12, 20, 10, 20));
  EXPECT_EQ(run({"--check"}, env, screen.console, screen.errors, clock), 0);
  EXPECT_EQ(run({"-c", "-j"}, env, screen.console, screen.errors, clock), 0);
  EXPECT_NE(screen.text().find("今日は　設定フォルダの予定"), std::string::npos);
}

TEST(Run, TheProgramsPathIsAskedOnlyWithoutAPath) {
  int asked = 0;
  RunEnvironment env;
  env.program_path = [&] {
    ++asked;
    return std::string("/nonexistent/bin/mekuri");
  };
  FakeScreen screen;
  FixedClock clock(make_day(2026, 12, 20, 10, 20));
  run({write_temp_file("given.dat", "sun,a\n"), "-c", "-j"}, env, screen.console, screen.errors,
      clock);
  EXPECT_EQ(asked, 0);
  run({"-c", "-j"}, env, screen.console, screen.errors, clock);
  EXPECT_EQ(asked, 1);
}

TEST(Run, ShiftJisOutputIsTheExactBytes) {
  FakeScreen screen(OutputMode::stream, "", Encoding::cp932);
  print_usage(screen.console);
  std::string expected;
  Cp932Encoder().encode(usage_text, expected);
  EXPECT_EQ(screen.text(), expected);
  EXPECT_EQ(expected.substr(0, 4), "\x90\xE7\x91\xE3");  // 千代
}

// A six-row month, an empty file and no switches: the count reaches 22 after
// tomorrow's list, and the reservation before the box pauses at 23.
TEST(Run, PauseDuringTheReservationBeforeTheBox) {
  FakeScreen screen(OutputMode::terminal, "x");
  RunEnvironment env;
  FixedClock clock(make_day(2026, 8, 20, 10, 20));  // August 2026 spans six rows
  run({write_temp_file("empty.dat", "")}, env, screen.console, screen.errors, clock);
  const std::string text = screen.text();
  EXPECT_EQ(screen.keys.reads, 1);
  EXPECT_NE(text.find("-- more --\r\x1b[K　　　　\n=========="), std::string::npos);
}

// 13 entries today with -c -j: the count stands at 20 before the box and the
// three lines reserved for it reach 23 without a check seeing it.
TEST(Run, NoPauseWhenTheBoxReservationEndsOnTheMultiple) {
  std::string content;
  for (int i = 1; i <= 13; ++i) content += "sun,予定" + std::to_string(i) + "\n";
  FakeScreen screen(OutputMode::terminal, "x");
  RunEnvironment env;
  FixedClock clock(make_day(2026, 12, 20, 10, 20));
  run({write_temp_file("thirteen.dat", content), "-c", "-j"}, env, screen.console, screen.errors,
      clock);
  EXPECT_EQ(screen.keys.reads, 0);
}

TEST(Run, TextsOfTheFileNeverDriveTheTerminal) {
  const std::string path =
      write_temp_file("controls.dat", "sun,\x1b[2J\x1b]0;title\x07ok\n#mon,\x1b[31mred\nX\x1b,y\n");
  Digest r({path, "-c"});
  EXPECT_EQ(r.text.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(r.text.find("\x1b]"), std::string::npos);
  EXPECT_NE(r.text.find("今日は　^[[2J^[]0;title^Gok  \n"), std::string::npos);
  EXPECT_NE(r.text.find("  (mon)\n    ^[[31mred\n"), std::string::npos);
  Digest check({path, "--check"});
  EXPECT_NE(check.text.find("\n    X^[,y\n"), std::string::npos) << check.text;
  EXPECT_EQ(check.text.find("\x1b"), std::string::npos);
}

TEST(Run, PagingThroughFortyFiveEntriesToday) {
  std::string content;
  for (int i = 1; i <= 45; ++i) content += "sun,予定" + std::to_string(i) + "\n";
  FakeScreen screen(OutputMode::terminal, "ab");
  RunEnvironment env;
  FixedClock clock(make_day(2026, 12, 20, 10, 20));
  run({write_temp_file("many.dat", content), "-c", "-j"}, env, screen.console, screen.errors,
      clock);
  const std::string text = screen.text();
  EXPECT_EQ(screen.keys.reads, 2);
  EXPECT_NE(text.find("予定19  \n　　　　\r\x1b[K-- more --"), std::string::npos);
  EXPECT_NE(text.find("予定41  \n　　　　\r\x1b[K-- more --"), std::string::npos);

  FakeScreen piped(OutputMode::stream, "ab");
  run({write_temp_file("many.dat", content), "-c", "-j"}, env, piped.console, piped.errors, clock);
  EXPECT_EQ(piped.keys.reads, 0);
  EXPECT_EQ(piped.text().find('\r'), std::string::npos);
}

}  // namespace
}  // namespace mekuri

namespace mekuri {
namespace {

// A run at a time of day, with what it wrote and its status.
struct At {
  At(std::vector<std::string> args, int hour, int minute, OutputMode mode = OutputMode::stream,
     RunEnvironment env = {}, Encoding encoding = Encoding::utf8)
      : screen(mode, "", encoding) {
    testing::FixedClock clock(make_day(2026, 12, 20, hour, minute), 12345);
    status = run(args, env, screen.console, screen.errors, clock);
    text = screen.text();
    errors = screen.error_text();
  }
  testing::FakeScreen screen;
  int status = 0;
  std::string text, errors;
};

TEST(Next, TheEntryThatRunsNowOrStartsNext) {
  const std::string path = testing::write_temp_file("next.dat",
                                                    "sun,時刻のない予定\n"
                                                    "sun@15:00,母に電話する\n"
                                                    "sun@10:00-11:00,ジョギング\n"
                                                    "sun@06:30,早起き\n"
                                                    "mon@09:00,明日の予定\n");
  struct {
    const char* what;
    int hour, minute;
    std::string line;
    int status;
  } cases[] = {
      {"before the first entry", 6, 0, "06:30 早起き あと30分\n", 0},
      {"between two, the next", 9, 0, "10:00-11:00 ジョギング あと01:00\n", 0},
      {"during a range, the one that runs", 10, 20, "10:00-11:00 ジョギング 実行中\n", 0},
      {"after the range", 11, 0, "15:00 母に電話する あと04:00\n", 0},
      {"after the last: nothing, status 1", 15, 0, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    At r({path, "--next"}, c.hour, c.minute, OutputMode::terminal);
    EXPECT_EQ(r.text, c.line);
    EXPECT_EQ(r.status, c.status);
  }
  At missing({"/nonexistent.dat", "--next"}, 9, 0);
  EXPECT_EQ(missing.status, 1);
}

TEST(Json, TheDigestAsData) {
  const std::string path =
      testing::write_temp_file("json.dat",
                               "#2026/12/25@18:00-21:00,忘年会\n"
                               "#wed#2,燃えないゴミ\n"
                               "#02/30,ない日\n"
                               "sun@10:00-11:00,say \"hi\" \\ back\x1b[2J\x07\n"
                               "sun,時刻なし\n"
                               "mon@09:00,明日\n");
  At r({path, "--json"}, 10, 20);
  ASSERT_EQ(r.status, 0);
  const nlohmann::json doc = nlohmann::json::parse(r.text);
  EXPECT_EQ(doc["date"], "2026-12-20");
  EXPECT_EQ(doc["time"], "10:20");
  EXPECT_EQ(doc["weekday"], "日");
  EXPECT_TRUE(doc["holiday"].is_null());
  ASSERT_EQ(doc["important"].size(), 3u);
  EXPECT_EQ(doc["important"][0]["form"], "2026/12/25@18:00-21:00");
  EXPECT_EQ(doc["important"][0]["end"], "21:00");
  EXPECT_EQ(doc["important"][0]["next_date"], "2026-12-25");
  EXPECT_EQ(doc["important"][0]["days_until"], 5);
  EXPECT_EQ(doc["important"][1]["next_date"], "2027-01-13");  // the second Wednesday
  EXPECT_TRUE(doc["important"][2]["next_date"].is_null());    // 30 February never comes
  ASSERT_EQ(doc["today"].size(), 2u);
  // Quotes, backslashes and controls come back exactly: JSON escapes them.
  EXPECT_EQ(doc["today"][0]["text"], "say \"hi\" \\ back\x1b[2J\x07");
  EXPECT_EQ(doc["today"][0]["state"], "running");
  EXPECT_EQ(doc["today"][0]["minutes_left"], 40);
  EXPECT_TRUE(doc["today"][1]["state"].is_null());
  ASSERT_EQ(doc["tomorrow"].size(), 1u);
  EXPECT_EQ(doc["tomorrow"][0]["start"], "09:00");
  EXPECT_EQ(doc["saying"], "人のふりして我振り回される");

  // UTF-8 whatever the output encoding, and a Shift-JIS file's texts decoded.
  const std::string sjis = testing::write_temp_file("json-sjis.dat", "sun,\x89\xEF\x8B\x63\n");
  At s({sjis, "--json"}, 10, 20, OutputMode::stream, {}, Encoding::cp932);
  EXPECT_EQ(nlohmann::json::parse(s.text)["today"][0]["text"], "会議");
}

TEST(Color, DecidedInOnePlace) {
  const std::string path = testing::write_temp_file("color.dat", "");
  struct {
    const char* what;
    std::vector<std::string> args;
    OutputMode mode;
    bool no_color_env;
    std::string term;
    bool colored;
  } cases[] = {
      {"the default colours a pipe", {}, OutputMode::stream, false, "", true},
      {"NO_COLOR", {}, OutputMode::stream, true, "xterm", false},
      {"always wins over NO_COLOR", {"--color=always"}, OutputMode::stream, true, "", true},
      {"never", {"--color=never"}, OutputMode::terminal, false, "xterm", false},
      {"-n", {"-n", "--color=always"}, OutputMode::terminal, false, "xterm", false},
      {"auto on a terminal", {"--color=auto"}, OutputMode::terminal, false, "xterm", true},
      {"auto on a pipe", {"--color=auto"}, OutputMode::stream, false, "xterm", false},
      {"auto on a dumb terminal", {"--color=auto"}, OutputMode::terminal, false, "dumb", false},
      {"auto and NO_COLOR", {"--color=auto"}, OutputMode::terminal, true, "xterm", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunEnvironment env;
    env.no_color_env = c.no_color_env;
    env.term = c.term;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {path, "-m"});
    At r(args, 10, 20, c.mode, env);
    EXPECT_EQ(r.text.find("\x1b[31m") != std::string::npos, c.colored);
    EXPECT_NE(r.text.find(";7m20\x1b[m"), std::string::npos);  // today's reverse video stays
  }
  At bad({path, "--color=sometimes"}, 10, 20);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.text, "");
  EXPECT_EQ(bad.errors, "mekuri: --color には auto か always か never を指定してね。\n");
}

TEST(Edit, OpensTheScheduleThenChecksIt) {
  struct Editor {
    int status = 0;
    std::string append;  // what the editor adds to the file
    std::vector<std::string> paths;
  };
  auto env_for = [](Editor& editor, const std::string& config) {
    RunEnvironment env;
    env.program_path = [] { return std::string("/nonexistent/bin/mekuri"); };
    env.config_home = config;
    env.run_editor = [&editor](const std::string& path) {
      editor.paths.push_back(path);
      if (!editor.append.empty()) std::ofstream(path, std::ios::app) << editor.append;
      return editor.status;
    };
    return env;
  };
  const std::string config = testing::temp_path("edit-config/deeper");

  // No schedule yet: one is made in the configuration folder, with the sample.
  Editor first;
  At made({"--edit"}, 10, 20, OutputMode::stream, env_for(first, config));
  const std::string created = config + "/mekuri/mekuri.dat";
  ASSERT_EQ(first.paths, std::vector<std::string>{created});
  EXPECT_EQ(made.status, 0);  // the sample is comments only
  EXPECT_EQ(made.text, "");
  std::ifstream in(created, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), sample_schedule);
  struct stat st {};
  ASSERT_EQ(::stat((config + "/mekuri").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // An existing file is opened as it is, never written; then checked.
  Editor second;
  second.append = "Sun,大文字\n";
  At checked({"--edit"}, 10, 20, OutputMode::stream, env_for(second, config));
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.text.find(":8: 曜日「Sun」は小文字で「sun」と書いてね。"), std::string::npos)
      << checked.text;
  std::ifstream again(created, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}),
            std::string(sample_schedule) + "Sun,大文字\n");

  // An editor that fails, or that is not there: no check, status 1.
  for (int status : {1, 127}) {
    Editor failing;
    failing.status = status;
    At r({"--edit"}, 10, 20, OutputMode::stream, env_for(failing, config));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.errors, "mekuri: エディタが終了コード " + std::to_string(status) +
                            " で終わったから、確かめはしないわ。\n");
  }

  // A path given is the one opened.
  Editor given;
  const std::string path = testing::write_temp_file("given-edit.dat", "sun,a\n");
  At r({"--edit", path}, 10, 20, OutputMode::stream, env_for(given, config));
  EXPECT_EQ(given.paths, std::vector<std::string>{path});
  EXPECT_EQ(r.status, 0);
}

TEST(Edit, TheEditorIsChosenAsGitChoosesIt) {
  EXPECT_EQ(choose_editor("code -w", "nano", true), "code -w");
  EXPECT_EQ(choose_editor("", "nano", true), "nano");
  EXPECT_EQ(choose_editor(nullptr, nullptr, true), "editor");
  EXPECT_EQ(choose_editor(nullptr, "", false), "vi");
}

}  // namespace
}  // namespace mekuri
