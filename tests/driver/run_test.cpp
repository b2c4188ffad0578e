#include "driver/run.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <cwchar>
#include <fstream>
#include <nlohmann/json.hpp>

#include "calendars/calendar.h"
#include "calendars/ical_library.h"
#include "console/encoding.h"
#include "driver/edit.h"
#include "support.h"
#include "version.h"

// GCC 12 sees overlapping copies in std::string's assignment from a literal
// at -O3 where there are none (its bug 105329); which test it picks changes
// with the inlining of the harness.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace mekuri {
namespace {

using testing::FakeScreen;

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

// This answer to a schedule that cannot be opened goes to standard output; the reason, where one
// is given, goes to standard error with mekuri: in front.
const std::string not_found = "ファイルが見つからないわよっ。ﾌﾟﾝﾌﾟﾝ\n";

// What one run wrote and how it ended.
struct Outcome {
  int status = 0;
  std::string text;
  std::string errors;
  int key_reads = 0;
  std::vector<int> sleeps;
};

// One run of the program in memory: its files, its environment, its clock
// and its keys are set first, then it is called with the arguments. It may
// be called again on the files as the last run left them.
struct Runner {
  Runner() {
    env.program_path = [] { return std::string("/nonexistent/dir/mekuri"); };
    env.term = "xterm";
  }
  Runner& with_file(const std::string& path, std::string bytes) {
    files.add(path, std::move(bytes));
    return *this;
  }
  Runner& at_time(DayRecord local, std::time_t clock_seconds = 12345) {
    at = local;
    seconds = clock_seconds;
    return *this;
  }
  Outcome operator()(const std::vector<std::string>& args) {
    FakeScreen screen(mode, keys, encoding);
    screen.keys.sizes = sizes;
    screen.sink.fail = output_lost;
    testing::FixedClock clock(at, seconds, zone);
    Outcome o;
    o.status = run(args, env, files, screen.console, screen.errors, clock);
    o.text = screen.text();
    o.errors = screen.error_text();
    o.key_reads = screen.keys.reads;
    o.sleeps = screen.keys.sleeps;
    return o;
  }

  MemoryFiles files;
  RunEnvironment env = [] {
    RunEnvironment e;
    e.code = &testing::test_code();
    return e;
  }();
  DayRecord at = make_day(2026, 12, 20, 10, 20);
  std::time_t seconds = 12345;
  OutputMode mode = OutputMode::stream;
  std::string keys;
  std::deque<ScreenSize> sizes;  // the window as it is asked, 80 x 24 by default
  Encoding encoding = Encoding::utf8;
  bool output_lost = false;    // standard output refuses every write
  const Zone* zone = nullptr;  // the run's time zone: UTC by no name unless set
};

// Binary keeps the bytes as they are on disk, line ends included. A file that is not there gives
// an empty string rather than a failure, hence the ASSERT_FALSE on the expected text in the golden
// test.
std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(MEKURI_FIXTURES) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run with the project's fixtures, and the example, at their own names.
Runner with_fixtures() {
  Runner r;
  for (const char* name : {"small.dat", "small-sjis.dat", "small-crlf.dat"}) {
    r.with_file(name, read_fixture(name));
  }
  std::ifstream example(MEKURI_EXAMPLE, std::ios::binary);
  r.with_file("mekuri.dat", std::string(std::istreambuf_iterator<char>(example), {}));
  return r;
}

TEST(Run, OwnMessagesGoToStandardError) {
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string output;
    std::string errors;
  } cases[] = {
      {"unknown long option",
       {"--colour", "exists.dat"},
       "",
       "mekuri: 「--colour」というオプションは知らないわ（--help で一覧が見られるわよ）。\n"},
      {"an export to a format it cannot write",
       {"--export=pdf", "exists.dat"},
       "",
       "mekuri: --export には ics を指定してね。\n"},
      {"a calendar without a path",
       {"--calendar=", "exists.dat"},
       "",
       "mekuri: --calendar には .ics ファイルかカレンダーのフォルダを指定してね。\n"},
      {"a folder exists but is no file",
       {"/home/me"},
       not_found,
       "mekuri: /home/me: Is a directory\n"},
      {"a file that cannot be read says why",
       {"/home/me/locked.dat"},
       not_found,
       "mekuri: /home/me/locked.dat: Permission denied\n"},
      {"a missing file says only what it always said", {"/nonexistent/x.dat"}, not_found, ""},
      {"without a path, the places looked in and the way to make one",
       {},
       not_found,
       "mekuri: 予定ファイルは /nonexistent/dir/mekuri.dat になかったわ（mekuri --edit "
       "で作れるわよ）。\n"},
  };
  // The rows share status 1, but the two streams differ: a wrong option says nothing on standard
  // output, while a schedule that cannot be opened keeps not_found there and adds the reason on
  // the other stream, except for a path that is simply missing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Runner r;
    r.with_file("exists.dat", "");
    r.files.add_folder("/home/me");
    r.files.unreadable["/home/me/locked.dat"] = EACCES;
    const Outcome o = r(c.args);
    EXPECT_EQ(o.text, c.output);
    EXPECT_EQ(o.errors, c.errors);
    EXPECT_EQ(o.status, 1);
  }
}

TEST(Run, UsageAndMissingFile) {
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
      {"a directory is no schedule", {"/home/me"}, not_found, 1},
  };
  // Only standard output and the status are held here. -? is acted on before a missing schedule is
  // told, so its place among the arguments makes no difference.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Runner r;
    r.files.add_folder("/home/me");
    const Outcome o = r(c.args);
    EXPECT_EQ(o.text, c.output);
    EXPECT_EQ(o.status, c.status);
  }
}

TEST(Run, EndWaitAndExitStatus) {
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
    int status;
    int reads;
    std::vector<int> sleeps;
  } cases[] = {
      {"no wait", {"empty.dat"}, "x", 0, 0, {}},
      {"-k returns the key", {"empty.dat", "-k"}, "\r", 13, 1, {}},
      {"-k at end of input", {"empty.dat", "-k"}, "", 0, 1, {}},
      {"-k -t20 sleeps, reads no key", {"empty.dat", "-k", "-t20"}, "x", 0, 0, {20}},
      {"-t5 without -k does nothing", {"empty.dat", "-t5"}, "x", 0, 0, {}},
      {"negative -t means no pause", {"empty.dat", "-k", "-t-2"}, "x", 0, 0, {}},
  };
  // With -k the exit status is the code of the key, so a return gives 13 and the end of input 0. A
  // -t beside it takes the place of the key: -t20 records one sleep of 20 and reads nothing, and
  // -t-2 records no sleep and still reads nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Runner r;
    r.with_file("empty.dat", "");
    r.keys = c.keys;
    const Outcome o = r(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.key_reads, c.reads);
    EXPECT_EQ(o.sleeps, c.sleeps);
  }
}

TEST(Run, LostOutputIsToldAndEndsWithTheFormsTroubleStatus) {
  struct {
    const char* what;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"the digest", {"day.dat"}, exit_failure},
      {"-k: not the key's code", {"day.dat", "-k"}, exit_failure},
      {"the usage text", {"-?"}, exit_failure},
      {"--help", {"--help"}, exit_failure},
      {"a missing file", {"missing.dat"}, exit_failure},
      {"--check", {"--check", "bad.dat"}, exit_failure},
      {"--next", {"--next", "day.dat"}, exit_trouble},
      {"--json", {"--json", "day.dat"}, exit_trouble},
      {"--export=ics", {"--export=ics", "day.dat"}, exit_trouble},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Runner r;
    r.with_file("day.dat", "sun@23:00,x\n").with_file("bad.dat", "13/45,x\n");
    r.keys = "\r";
    r.output_lost = true;
    r.env.output_error = [] { return std::string("No space left on device"); };
    const Outcome o = r(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_NE(o.errors.find("mekuri: 標準出力に書き込めなかったわ: No space left on device\n"),
              std::string::npos)
        << o.errors;
  }
  // Written in full, the same runs end as they always did.
  Runner r;
  r.with_file("day.dat", "sun@23:00,x\n");
  r.keys = "\r";
  EXPECT_EQ(r({"day.dat", "-k"}).status, 13);
  EXPECT_EQ(r({"--next", "day.dat"}).status, exit_ok);
}

TEST(Run, OutsideBytesInMessagesAreShownInCaretNotation) {
  Runner r;
  r.env.config_home = "/home/me/.config";
  r.with_file("/home/me/.config/mekuri/config.toml", "\"a\\u001bb\\u007f\" = 1\n");
  r.with_file("day.dat", "");
  EXPECT_EQ(r({"--next", "day\x1b]0;x\x07.dat"}).errors,
            "mekuri: config.toml:1: 「a^[b^?」という設定は知らないわ。使わないわよ。\n"
            "mekuri: day^[]0;x^G.dat: No such file or directory\n");
}

// Every name from outside reaches either stream only in caret notation: a
// schedule file's, a calendar's (from the command line or the
// configuration), on --check's standard output as on standard error.
TEST(Run, OutsideNamesAreShownInCaretNotationWhereverPrinted) {
  const std::string name = "x\x1b]0;pwned\x07";
  const std::string shown = "x^[]0;pwned^G";
  const std::string bad_ics =
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:2026XX\r\n"
      "END:VEVENT\r\nEND:VCALENDAR\r\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string config;
    bool on_stdout;  // else on standard error
  } cases[] = {
      {"--check of a schedule file", {"--check", name + ".dat"}, "", true},
      {"--check of a calendar", {"--check", "--calendar=" + name + ".ics", "ok.dat"}, "", true},
      {"the digest's summary of a calendar",
       {"-m", "--calendar=" + name + ".ics", "ok.dat"},
       "",
       false},
      {"a missing calendar of the configuration",
       {"-m", "ok.dat"},
       "calendars = [\"/nowhere/x\\u001b]0;pwned\\u0007.ics\"]\n",
       false},
      {"--check of a missing calendar of the configuration",
       {"--check", "ok.dat"},
       "calendars = [\"/nowhere/x\\u001b]0;pwned\\u0007.ics\"]\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Runner r;
    r.env.config_home = "/home/me/.config";
    if (!c.config.empty()) r.with_file("/home/me/.config/mekuri/config.toml", c.config);
    r.with_file(name + ".dat", "13/40,ない日\n");
    r.with_file(name + ".ics", bad_ics);
    r.with_file("ok.dat", "sun,a\n");
    const Outcome o = r(c.args);
    // (The digest's own colours are escapes on its standard output.)
    const std::string all = c.on_stdout ? o.text + o.errors : o.errors;
    EXPECT_EQ(all.find_first_of("\x1b\x07"), std::string::npos) << all;
    EXPECT_NE((c.on_stdout ? o.text : o.errors).find(shown), std::string::npos) << all;
  }
}

TEST(Run, SayingIsSeededFromTheLow16BitsOfTheClock) {
  const Outcome o = Runner().with_file("empty.dat", "")({"empty.dat", "-c", "-j"});
  // 12345 gives index 10; only the low 16 bits of the seconds reach the seed.
  EXPECT_NE(o.text.find("千代乃の今日の一言  人のふりして我振り回される\n"), std::string::npos);
}

TEST(Run, GoldenDigestOfASmallSchedule) {
  // At 10:20 on Sunday 20 December 2026, in stream mode.
  Runner r = with_fixtures();
  // With the variable set, the expected file is written anew from this run and then read back
  // below; the stream is a temporary and closes at the end of the statement, before that read.
  // small.dat then matches by construction, but the other two fixtures are still compared with it.
  if (std::getenv("MEKURI_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(std::string(MEKURI_FIXTURES) + "/small.expected", std::ios::binary)
        << r({"small.dat"}).text;
  }
  const std::string expected = read_fixture("small.expected");
  ASSERT_FALSE(expected.empty());
  for (const char* name : {"small.dat", "small-sjis.dat", "small-crlf.dat"}) {
    const Outcome o = r({name});
    EXPECT_EQ(o.text, expected) << name;
    EXPECT_EQ(o.status, 0);
  }
}

TEST(Run, SwitchesLeaveOutSections) {
  Runner r = with_fixtures();
  const Outcome plain = r({"small.dat", "-c", "-j"});
  EXPECT_EQ(plain.text.find("カレンダー"), std::string::npos);
  EXPECT_EQ(plain.text.find("重要な予定"), std::string::npos);
  EXPECT_NE(plain.text.find("今日は　定例会議"), std::string::npos);

  const Outcome quiet = r.with_file("none.dat", "sun,a\n")({"none.dat", "-y"});
  EXPECT_EQ(quiet.text.find("重要な予定"), std::string::npos);

  // -n drops colour alone: no code in the thirties is left, but the 20 of today keeps its reverse
  // video, the 7m.
  const Outcome no_color = r({"small.dat", "-n"});
  EXPECT_EQ(no_color.text.find("\x1b[3"), std::string::npos);
  EXPECT_NE(no_color.text.find("\x1b[;7m20"), std::string::npos);
}

TEST(Run, HolidaysByLawUnlessTheFixedTableIsAskedFor) {
  Runner r;
  r.with_file("empty.dat", "").at_time(make_day(2026, 1, 12, 9, 0));  // the second Monday
  auto run_on = [&](std::vector<std::string> args) {
    const Outcome o = r(args);
    return std::make_pair(o.status, o.text + o.errors);
  };
  auto [fixed_status, fixed] = run_on({"empty.dat", "--holidays=fixed"});
  EXPECT_EQ(fixed.find("成人の日"), std::string::npos);
  EXPECT_NE(fixed.find(" \x1b[;7m12\x1b[m "), std::string::npos);
  EXPECT_NE(fixed.find(" \x1b[;31m15\x1b[m "), std::string::npos);
  for (auto args : {std::vector<std::string>{"empty.dat"}, {"empty.dat", "--holidays=current"}}) {
    auto [current_status, current] = run_on(args);
    EXPECT_NE(current.find("（月）  ９：００  \x1b[31m成人の日\x1b[m\n"), std::string::npos);
    EXPECT_NE(current.find(" \x1b[;31;7m12\x1b[m "), std::string::npos);
    EXPECT_NE(current.find(" \x1b[m15\x1b[m "), std::string::npos);
  }
  auto [bad_status, bad] = run_on({"empty.dat", "--holidays=lunar"});
  EXPECT_EQ(bad_status, 1);
  EXPECT_EQ(bad, "mekuri: --holidays には current か fixed を指定してね。\n");
}

TEST(Run, CheckModeReportsOnlyProblems) {
  Runner r = with_fixtures();
  r.with_file("bad.dat", "sun,ok\nMon,x\nsun no comma\n#2026/12/01,past\nmemo\n");
  const Outcome bad = r({"--check", "bad.dat"});
  EXPECT_EQ(bad.text,
            "bad.dat:2: 曜日「Mon」は小文字で「mon」と書いてね。\n    Mon,x\n"
            "bad.dat:3: カンマがないから予定にならないわ（メモのつもりならこのままでいいわよ）。\n"
            "    sun no comma\n"
            "bad.dat:4: この重要な予定の日付はもう過ぎたから、もう表示されないわ。\n"
            "    #2026/12/01,past\n");
  EXPECT_EQ(bad.status, 1);

  // The bundled example is written without a fault, and stays current: on
  // any day it has no fault and something to show, today and ahead.
  for (const DayRecord& day : {make_day(2026, 12, 20, 10, 20), make_day(2031, 7, 1, 8, 0),
                               make_day(2045, 2, 28, 23, 30)}) {
    SCOPED_TRACE(day.year);
    r.at_time(day);
    const Outcome example = r({"mekuri.dat", "--check"});
    EXPECT_EQ(example.text, "");
    EXPECT_EQ(example.status, 0);
    const Outcome digest = r({"mekuri.dat", "-c"});
    EXPECT_EQ(digest.text.find("なにもないわねぇ"), std::string::npos) << digest.text;
    EXPECT_EQ(digest.text.find("重要な予定はないわ"), std::string::npos);
  }
  r.at_time(make_day(2026, 12, 20, 10, 20));

  // A comment is no problem: it begins as no date field does.
  const Outcome comment = r({"small.dat", "--check"});
  EXPECT_EQ(comment.status, 0);
  EXPECT_EQ(comment.text, "");
  // Nothing else runs in the check mode: no lists, no wait for a key.
  const Outcome good =
      r.with_file("good.dat", "sun,a\n\n12/25@10:00,b\n")({"good.dat", "--check", "-k"});
  EXPECT_EQ(good.text, "");
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.key_reads, 0);

  const Outcome missing = r({"--check", "/nonexistent.dat"});
  EXPECT_EQ(missing.text, not_found);
  EXPECT_EQ(missing.status, 1);
}

TEST(Run, AtRunsAsOfThatTime) {
  Runner r;
  r.with_file("at.dat", "sat@09:00,土曜の予定\n11/24,翌日\n");
  // --at stands in for the clock, which still says 2026 here. From 08:05 to 09:00 is 55 minutes,
  // Saturday comes from the date itself, and 11/24 is tomorrow; without a time the run is at
  // midnight.
  const Outcome o = r({"--at=2024-11-23T08:05", "at.dat", "-c", "-j", "-n"});
  EXPECT_NE(o.text.find("２０２４／１１／２３（土）  ８：０５  勤労感謝の日\n"), std::string::npos);
  EXPECT_NE(o.text.find("今日は　土曜の予定"), std::string::npos);
  EXPECT_NE(o.text.find("あと55分"), std::string::npos);
  EXPECT_NE(o.text.find("明日は　翌日"), std::string::npos);
  const Outcome date_only = r({"--at=2024-11-23", "at.dat", "-c", "-j", "-n"});
  EXPECT_NE(date_only.text.find("（土）  ０：００"), std::string::npos);

  // 24:00 is refused, as are seconds and a day the month does not have. Counting the line ends
  // shows that the message is a single line.
  for (const char* bad :
       {"--at=2026-02-30", "--at=tomorrow", "--at=2026-12-20T24:00", "--at=2026-12-20T10:20:30"}) {
    const Outcome e = r({bad, "at.dat"});
    EXPECT_EQ(e.status, 1) << bad;
    EXPECT_EQ(e.text, "");
    EXPECT_EQ(e.errors.rfind("mekuri: --at の日時「", 0), 0u) << e.errors;
    EXPECT_EQ(std::count(e.errors.begin(), e.errors.end(), '\n'), 1);
  }
}

TEST(Run, HelpAndVersion) {
  Runner r;
  const Outcome help = r({"--help", "/nonexistent.dat"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.text.substr(0, usage_text.size()), usage_text);
  EXPECT_NE(help.text.find("--holidays=current"), std::string::npos);
  EXPECT_NE(help.text.find("\n  --notify "), std::string::npos);
  EXPECT_NE(help.text.find("--export, --notify はどれか一つだけ"), std::string::npos);
  const Outcome version = r({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.text, "mekuri 4.22 /R.1\n");
  const Outcome usage = r({"-?", "--help"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(usage.text, usage_text);
}

TEST(Run, WhereTheScheduleIsLookedFor) {
  struct {
    const char* what;
    std::vector<std::string> files;  // the paths that hold a schedule
    std::string read;                // the one whose entry shows
  } cases[] = {
      {"beside the program",
       {"/opt/bin/mekuri.dat", "/home/me/.config/mekuri/mekuri.dat"},
       "/opt/bin/mekuri.dat"},
      {"in the configuration folder",
       {"/home/me/.config/mekuri/mekuri.dat"},
       "/home/me/.config/mekuri/mekuri.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Runner r;
    r.env.program_path = [] { return std::string("/opt/bin/mekuri"); };
    r.env.config_home = "/home/me/.config";
    // The single entry of a file is its own path, so the line of today tells which file was
    // opened.
    for (const std::string& path : c.files) r.with_file(path, "sun," + path + "\n");
    EXPECT_EQ(r({"--check"}).status, 0);
    const Outcome o = r({"-c", "-j"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.text.find("今日は　" + c.read), std::string::npos) << o.text;
  }
}

TEST(Run, TheProgramsPathIsAskedOnlyWithoutAPath) {
  int asked = 0;
  Runner r;
  r.env.program_path = [&] {
    ++asked;
    return std::string("/nonexistent/bin/mekuri");
  };
  // A given path leaves program_path uncalled; the search below calls it once, not once for the
  // look and again for the message.
  r.with_file("given.dat", "sun,a\n")({"given.dat", "-c", "-j"});
  EXPECT_EQ(asked, 0);
  r({"-c", "-j"});
  EXPECT_EQ(asked, 1);
}

TEST(Run, ShiftJisOutputIsTheExactBytes) {
  FakeScreen screen(OutputMode::stream, "", Encoding::cp932);
  print_usage(screen.console);
  std::string expected;
  Cp932Encoder().encode(usage_text, expected);
  EXPECT_EQ(screen.text(), expected);
  // The expected bytes come from the encoder itself, so four bytes written out as literals pin its
  // result as well.
  EXPECT_EQ(expected.substr(0, 4), "\x90\xE7\x91\xE3");  // 千代
}

const std::string more_prompt = "\r\x1b[K-- more --\r\x1b[K";

// Where the box at the end meets the end of the first page on 80 x 24: the
// header's four rows, a six-row month's ten, the important list's four and
// the day lists' three leave 21 rows. With -c -j and N entries today, the
// box's last row is row N + 10.
TEST(Run, TheBoxAtTheEndOfAPage) {
  const std::string frame = std::string(79, '=') + "\n";
  struct {
    const char* what;
    int entries;               // with -c -j; -1: none, and no switches
    std::string around_pause;  // empty: no pause
  } cases[] = {
      {"the saying would be row 24", -1, frame + more_prompt + "千代乃の今日の一言"},
      {"the box's last row is 23: nothing follows it", 13, ""},
      {"its last row would be 24", 14, "\n" + more_prompt + frame},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string content;
    for (int i = 0; i < c.entries; ++i) content += "sun,予定" + std::to_string(i) + "\n";
    Runner r;
    r.with_file("box.dat", content).at_time(make_day(2026, 8, 23, 10, 20));  // six rows
    r.mode = OutputMode::terminal;
    r.keys = "x";
    std::vector<std::string> args = {"box.dat"};
    if (c.entries >= 0) args.insert(args.end(), {"-c", "-j"});
    const Outcome o = r(args);
    EXPECT_EQ(o.key_reads, c.around_pause.empty() ? 0 : 1);
    if (!c.around_pause.empty()) {
      EXPECT_NE(o.text.find(c.around_pause), std::string::npos);
    }
  }
}

TEST(Run, TextsOfTheFileNeverDriveTheTerminal) {
  Runner r;
  // The first line holds a clear screen, a window title and a bell. A control is shown as ^ and
  // the character 64 above it, so 1B becomes ^[ and 07 becomes ^G. The third line is a faulty one,
  // so that --check has to quote it.
  r.with_file("controls.dat", "sun,\x1b[2J\x1b]0;title\x07ok\n#mon,\x1b[31mred\nX\x1b,y\n");
  // Colour stays on, so the digest has escapes of its own and only the file's are looked for; the
  // check writes none, which lets the last line of this test forbid the byte altogether.
  const Outcome o = r({"controls.dat", "-c"});
  EXPECT_EQ(o.text.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(o.text.find("\x1b]"), std::string::npos);
  EXPECT_NE(o.text.find("今日は　^[[2J^[]0;title^Gok  \n"), std::string::npos);
  EXPECT_NE(o.text.find("  (mon)\n    ^[[31mred\n"), std::string::npos);
  const Outcome check = r({"controls.dat", "--check"});
  EXPECT_NE(check.text.find("\n    X^[,y\n"), std::string::npos) << check.text;
  EXPECT_EQ(check.text.find("\x1b"), std::string::npos);
}

// Each page is the window's height less the prompt's row: the header's four
// rows and 19 entries, then 23 entries from the prompt's row on.
TEST(Run, PagingThroughFortyFiveEntriesToday) {
  std::string content;
  for (int i = 1; i <= 45; ++i) content += "sun,予定" + std::to_string(i) + "\n";
  Runner r;
  r.with_file("many.dat", content);
  r.mode = OutputMode::terminal;
  r.keys = "ab";
  const Outcome o = r({"many.dat", "-c", "-j"});
  EXPECT_EQ(o.key_reads, 2);
  EXPECT_NE(o.text.find("予定19  \n" + more_prompt + "　　　　予定20"), std::string::npos);
  EXPECT_NE(o.text.find("予定42  \n" + more_prompt + "　　　　予定43"), std::string::npos);

  r.mode = OutputMode::stream;
  const Outcome piped = r({"many.dat", "-c", "-j"});
  EXPECT_EQ(piped.key_reads, 0);
  EXPECT_EQ(piped.text.find('\r'), std::string::npos);
}

// Entries of two rows each from the header's four: the tenth takes rows 23
// and 24, and is split at the window's edge; the second page, from the
// prompt's row on, ends after the 21st.
TEST(Run, WrappedTextsAreSplitAtThePagesEnd) {
  auto text = [](int i) { return std::string(96, 'x') + (i < 10 ? "0" : "") + std::to_string(i); };
  std::string content;
  for (int i = 1; i <= 30; ++i) content += "sun," + text(i) + "\n";
  Runner r;
  r.with_file("wide.dat", content);
  r.mode = OutputMode::terminal;
  r.keys = "abc";
  const Outcome o = r({"wide.dat", "-c", "-j"});
  EXPECT_EQ(o.key_reads, 3);
  EXPECT_NE(o.text.find("　　　　" + text(10).substr(0, 72) + "\r\n" + more_prompt +
                        text(10).substr(72) + "  \n"),
            std::string::npos);
  EXPECT_NE(o.text.find(text(21) + "  \n" + more_prompt + "　　　　" + text(22)),
            std::string::npos);
}

// On a window of 30 x 7 the header takes the whole first page: the title
// two rows, the date line two (each broken between its items), and a blank
// row after each. The entry that follows, three rows wrapped, comes after
// the prompt, whole.
TEST(Run, HeaderRowsThatFillAPageAndAnEntryThatWraps) {
  const std::string text(60, 'w');
  Runner r;
  r.with_file("fill.dat", "sun," + text + "\n").at_time(make_day(2026, 12, 20, 10, 20));
  r.mode = OutputMode::terminal;
  r.keys = "xxxx";
  r.sizes = {{30, 7}};
  const Outcome o = r({"fill.dat", "-c", "-j"});
  const std::size_t first = o.text.find(more_prompt);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(o.text.substr(first - 2, 2), "\n\n");  // the date line and the blank row
  EXPECT_EQ(o.text.substr(first + more_prompt.size()).rfind("今日は　" + text + "  \n", 0), 0u);
}

TEST(Run, ADumbTerminalGetsItsColumnsAsSpaces) {
  // An empty TERM counts as dumb. The cursor move by 58 columns becomes spaces: the indent takes
  // 8, the two wide characters 4, and 46 more make 58, where the time starts. From 10:20 to 10:45
  // is the 25 minutes.
  for (const char* term : {"dumb", ""}) {
    SCOPED_TRACE(term);
    Runner r;
    r.with_file("one.dat", "sun@10:45,会議\n");
    r.mode = OutputMode::terminal;
    r.env.term = term;
    const Outcome o = r({"one.dat", "-c", "-j", "-m"});
    EXPECT_EQ(o.text.find("\x1b[58C"), std::string::npos);
    EXPECT_NE(o.text.find("今日は　会議" + std::string(46, ' ') + "10:45       あと25分\n"),
              std::string::npos);
  }
}

// A Shift-JIS file on a system without the conversion is still shown, and
// said so once, whatever the form.
TEST(Run, AnUndecodableFileIsToldOnce) {
  const std::string told =
      "mekuri: sjis.dat: Shift-JIS を読む変換 (iconv の CP932) がこのシステムにないから、"
      "ASCII でない文字は � で表示するわ。\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"sjis.dat", "-c"},
                                               {"sjis.dat", "--check"},
                                               {"sjis.dat", "--next"},
                                               {"sjis.dat", "--json"}}) {
    SCOPED_TRACE(args[1]);
    Runner r;
    // The two bytes are outside ASCII and need the conversion; 23:00 is still ahead, so --next has
    // an entry to show too.
    r.with_file("sjis.dat", "sun@23:00,\x89\xEF x\n");
    r.env.charset = "NO-SUCH-CHARSET";
    const Outcome o = r(args);
    EXPECT_EQ(o.errors, told);
  }
}

TEST(Next, TheEntryThatRunsNowOrStartsNext) {
  Runner r;
  // --next goes by time, not by place in the file, and passes over an entry without one. Monday's
  // 09:00 stands for what lies beyond today: at 16:00 it is not offered, and the answer is empty
  // with status 1.
  r.with_file("next.dat",
              "sun,時刻のない予定\n"
              "sun@15:00,母に電話する\n"
              "sun@10:00-11:00,ジョギング\n"
              "sun@06:30,早起き\n"
              "sun@16:00,同じ時刻の一つ目\n"
              "sun@16:00,同じ時刻の二つ目\n"
              "mon@09:00,明日の予定\n");
  r.mode = OutputMode::terminal;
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
      {"two at one time: the first in the file", 15, 30, "16:00 同じ時刻の一つ目 あと30分\n", 0},
      {"after the last: nothing, status 1", 16, 0, "", 1},
  };
  // A wait under an hour is told in minutes, one of an hour or more as hours and minutes: 06:00 to
  // 06:30 gives あと30分, 09:00 to 10:00 gives あと01:00. An entry without an end drops out at its very
  // start, as at 16:00, and a range at its end, as at 11:00.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = r.at_time(make_day(2026, 12, 20, c.hour, c.minute))({"next.dat", "--next"});
    EXPECT_EQ(o.text, c.line);
    EXPECT_EQ(o.status, c.status);
  }
}

// --next and --json keep standard output for data: whatever goes wrong is
// one line on standard error, and the status is grep's (2 for trouble).
TEST(MachineForms, TroubleGoesToStandardErrorWithStatusTwo) {
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"a missing file", {"/nonexistent/x.dat"}, "/nonexistent/x.dat: No such file or directory"},
      {"a folder", {"/home/me"}, "/home/me: Is a directory"},
      {"a file that cannot be read",
       {"/home/me/locked.dat"},
       "/home/me/locked.dat: Permission denied"},
      {"nothing where it looks",
       {},
       "予定ファイルは /nonexistent/dir/mekuri.dat にも /home/me/.config/mekuri/mekuri.dat "
       "にもなかったわ（mekuri --edit で作れるわよ）。"},
      {"a bad option value",
       {"--color=sometimes", "x.dat"},
       "--color には auto か always か never を指定してね。"},
  };
  for (const char* form : {"--next", "--json"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(form) + ": " + c.what);
      Runner r;
      r.env.config_home = "/home/me/.config";
      r.files.add_folder("/home/me");
      r.files.unreadable["/home/me/locked.dat"] = EACCES;
      std::vector<std::string> args = c.args;
      // The form comes last, after the argument at fault, and still decides: the trouble is told
      // in its way, with status 2 and not the digest's 1.
      args.push_back(form);
      const Outcome o = r(args);
      EXPECT_EQ(o.text, "");
      EXPECT_EQ(o.errors, "mekuri: " + c.error + "\n");
      EXPECT_EQ(o.status, 2);
    }
  }
}

// One form a run: two of them are a usage error, whatever their order, and
// nothing runs (no editor either).
TEST(MachineForms, TwoFormsAtOnceAreAUsageError) {
  struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--edit", "--json"}, "--edit と --json は一緒には使えないわ（どれか一つにしてね）。"},
      {{"--json", "--edit"}, "--json と --edit は一緒には使えないわ（どれか一つにしてね）。"},
      {{"--check", "--next", "--json"},
       "--check と --next は一緒には使えないわ（どれか一つにしてね）。"},
      {{"--next", "-c", "--check"},
       "--next と --check は一緒には使えないわ（どれか一つにしてね）。"},
      {{"--export=ics", "--json"},
       "--export=ics と --json は一緒には使えないわ（どれか一つにしてね）。"},
      {{"--edit", "--export=ics"},
       "--edit と --export=ics は一緒には使えないわ（どれか一つにしてね）。"},
  };
  // The message names two forms in the order they were given; a third goes unmentioned, as --json
  // after --check and --next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Runner r;
    r.with_file("f.dat", "sun@23:00,a\n");
    int edits = 0;
    r.env.run_editor = [&](const std::string&) { return ++edits, 0; };
    std::vector<std::string> args = c.args;
    args.push_back("f.dat");
    const Outcome o = r(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.text, "");
    EXPECT_EQ(o.errors, "mekuri: " + c.error + "\n");
    EXPECT_EQ(edits, 0);
  }
  // The same form twice is still one form.
  EXPECT_EQ(Runner().with_file("f.dat", "sun@23:00,a\n")({"--next", "f.dat", "--next"}).status, 0);
}

// A shift from Saturday 23:00 to 02:00 is still running on Sunday until
// 02:00: in today's list, in --next and in --json, with the time to its end.
TEST(Next, ARangePastMidnightRunsIntoTheNextDay) {
  Runner r;
  // The same shift in each form that holds a range: each passes the day filter.
  r.with_file("night.dat",
              "sat@23:00-02:00,夜勤\nsun@09:00,朝\n12/19@23:00-02:00,夜勤\n"
              "2026/12/19@23:00-02:00,夜勤\n#sat@09:00-09:00,一瞬\n");
  struct {
    const char* what;
    DayRecord at;
    std::string next;                 // --next's line
    bool listed;                      // in today's list of the digest
    int minutes_left;                 // --json, -1: not in today's list
    bool zero_length_listed = false;  // a range that ends where it starts runs past no midnight
  } cases[] = {
      {"on its own day, running", make_day(2026, 12, 19, 23, 30), "23:00-02:00 夜勤 実行中\n", true,
       150, true},
      {"after midnight, still running", make_day(2026, 12, 20, 0, 30), "23:00-02:00 夜勤 実行中\n",
       true, 90},
      {"at its end, gone", make_day(2026, 12, 20, 2, 0), "09:00 朝 あと07:00\n", false, -1},
      {"the next night it does not run", make_day(2026, 12, 21, 0, 30), "", false, -1},
      {"a zero-length range, the next morning", make_day(2026, 12, 20, 8, 30),
       "09:00 朝 あと30分\n", false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    r.at_time(c.at);
    const Outcome next = r({"night.dat", "--next"});
    EXPECT_EQ(next.text, c.next);
    EXPECT_EQ(next.status, c.next.empty() ? 1 : 0);
    const Outcome digest = r({"night.dat", "-c", "-j"});
    const std::size_t tomorrow = digest.text.find("明日は");
    const std::size_t shift = digest.text.find("夜勤");
    EXPECT_EQ(shift < tomorrow, c.listed) << digest.text;
    if (c.listed) {
      EXPECT_NE(digest.text.find("23:00-02:00 実行中\n"), std::string::npos) << digest.text;
    }
    EXPECT_EQ(digest.text.find("一瞬") < tomorrow, c.zero_length_listed) << digest.text;
    // Marked, it stands in the important list every day, as a weekday's entry.
    EXPECT_NE(r({"night.dat", "-c"}).text.find("  (sat)   9:00〜 9:00\n    一瞬\n"),
              std::string::npos);
    const nlohmann::json doc = nlohmann::json::parse(r({"night.dat", "--json"}).text);
    int found = 0;
    for (const auto& e : doc["today"]) {
      if (e["text"] != "夜勤") continue;
      ++found;
      EXPECT_EQ(e["state"], "running");
      EXPECT_EQ(e["minutes_left"], c.minutes_left);
    }
    EXPECT_EQ(found, c.minutes_left >= 0 ? 3 : 0);
  }
}

TEST(Json, TheDigestAsData) {
  Runner r;
  // Three important entries, none of them due today, and three ordinary ones, of which two are
  // today's. --json must keep the important entry whose day does not exist.
  r.with_file("json.dat",
              "#2026/12/25@18:00-21:00,忘年会\n"
              "#wed#2,燃えないゴミ\n"
              "#02/30,ない日\n"
              "sun@10:00-11:00,say \"hi\" \\ back\x1b[2J\x07\n"
              "sun,時刻なし\n"
              "mon@09:00,明日\n");
  const Outcome o = r({"json.dat", "--json"});
  ASSERT_EQ(o.status, 0);
  const nlohmann::json doc = nlohmann::json::parse(o.text);
  EXPECT_EQ(doc["date"], "2026-12-20");
  EXPECT_EQ(doc["time"], "10:20");
  EXPECT_EQ(doc["weekday"], "日");
  EXPECT_TRUE(doc["holiday"].is_null());
  ASSERT_EQ(doc["important"].size(), 3u);
  EXPECT_EQ(doc["important"][0]["form"], "2026/12/25@18:00-21:00");
  EXPECT_EQ(doc["important"][0]["end"], "21:00");
  EXPECT_EQ(doc["important"][0]["next_date"], "2026-12-25");
  // From the 20th to the 25th is 5 days. December's second Wednesday, the 9th, is past, so the
  // next is in January: the 6th is the first, the 13th the second.
  EXPECT_EQ(doc["important"][0]["days_until"], 5);
  EXPECT_EQ(doc["important"][1]["next_date"], "2027-01-13");  // the second Wednesday
  EXPECT_TRUE(doc["important"][2]["next_date"].is_null());    // 30 February never comes
  ASSERT_EQ(doc["today"].size(), 2u);
  // Quotes, backslashes and controls come back exactly: JSON escapes them.
  EXPECT_EQ(doc["today"][0]["text"], "say \"hi\" \\ back\x1b[2J\x07");
  EXPECT_EQ(doc["today"][0]["state"], "running");
  // From 10:20 to the end at 11:00 is 40 minutes. The entry without a time has no state, which is
  // given as null.
  EXPECT_EQ(doc["today"][0]["minutes_left"], 40);
  EXPECT_TRUE(doc["today"][1]["state"].is_null());
  ASSERT_EQ(doc["tomorrow"].size(), 1u);
  EXPECT_EQ(doc["tomorrow"][0]["start"], "09:00");
  EXPECT_EQ(doc["saying"], "人のふりして我振り回される");

  // The holiday is the table's that is asked for: 15 January is one only in
  // the fixed table, 12 January 2026 (the second Monday) only by law.
  struct {
    DayRecord day;
    const char* holidays;
    // A nullptr in a row becomes the JSON null, so one comparison serves the days with a holiday
    // and those without.
    nlohmann::json holiday;
  } holiday_cases[] = {
      {make_day(2026, 1, 15), "--holidays=fixed", "成人の日"},
      {make_day(2026, 1, 15), "--holidays=current", nullptr},
      {make_day(2026, 1, 12), "--holidays=fixed", nullptr},
      {make_day(2026, 1, 12), "--holidays=current", "成人の日"},
  };
  for (const auto& c : holiday_cases) {
    SCOPED_TRACE(std::string(c.holidays) + " on the " + std::to_string(c.day.day));
    r.at_time(c.day);
    EXPECT_EQ(nlohmann::json::parse(r({"json.dat", "--json", c.holidays}).text)["holiday"],
              c.holiday);
  }
  r.at_time(make_day(2026, 12, 20, 10, 20));

  // UTF-8 whatever the output encoding, and a Shift-JIS file's texts decoded.
  r.with_file("json-sjis.dat", "sun,\x89\xEF\x8B\x63\n");
  r.encoding = Encoding::cp932;
  EXPECT_EQ(nlohmann::json::parse(r({"json-sjis.dat", "--json"}).text)["today"][0]["text"], "会議");
}

TEST(Color, DecidedInOnePlace) {
  // The rules in the order they win: -n, then --color, then NO_COLOR, and with nothing said colour
  // is on even in a pipe. auto asks for the most: a terminal, a TERM that is neither empty nor
  // dumb, and no NO_COLOR.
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
      {"auto on a terminal without TERM", {"--color=auto"}, OutputMode::terminal, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Runner r;
    r.with_file("color.dat", "");
    r.env.no_color_env = c.no_color_env;
    r.env.term = c.term;
    r.mode = c.mode;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"color.dat", "-m"});
    const Outcome o = r(args);
    EXPECT_EQ(o.text.find("\x1b[31m") != std::string::npos, c.colored);
    // Only the tail of the code is matched, since a red may stand before it, as in ;31;7m.
    EXPECT_NE(o.text.find(";7m20\x1b[m"), std::string::npos);  // today's reverse video stays
  }
  const Outcome bad = Runner().with_file("color.dat", "")({"color.dat", "--color=sometimes"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.text, "");
  EXPECT_EQ(bad.errors, "mekuri: --color には auto か always か never を指定してね。\n");
}

TEST(Config, TheFileGivesDefaultsAndItsTyposNeverStopTheDigest) {
  Runner r;
  r.env.config_home = "/home/me/.config";
  r.with_file("a.dat", "12/20,today's\n");
  r.with_file("/home/me/.config/mekuri/config.toml", "color = \"never\"\nalmanak = true\n");
  const std::string told =
      "mekuri: config.toml:2: 「almanak」という設定は知らないわ。使わないわよ。\n";
  const Outcome plain = r({"a.dat", "-m"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.errors, told);
  EXPECT_EQ(plain.text.find("\x1b[31m"), std::string::npos);
  EXPECT_NE(plain.text.find("today's"), std::string::npos);
  EXPECT_NE(r({"a.dat", "-m", "--color=always"}).text.find("\x1b[31m"), std::string::npos);
  // The same message, but a check ends with 1 for it although a.dat itself has no fault; the
  // digest above ended with 0.
  const Outcome check = r({"a.dat", "--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.errors, told);
}

TEST(Almanac, ThePageUnderTheDateLineAndInTheJson) {
  Runner r;
  r.zone = &testing::tokyo_zone();
  r.with_file("a.dat", "");
  r.at_time(make_day(2026, 12, 21, 12, 0));
  const Outcome shown = r({"a.dat", "-m", "-n", "--almanac"});
  const std::string date_line = "２０２６／１２／２１（月）  １２：００  \n";
  EXPECT_NE(
      shown.text.find(date_line +
                      "令和８年（丙午） 旧暦11月13日 大安 己巳 月齢12.1 日の出 6:46 日の入16:31\n"
                      "巳の日・己巳の日\n\n"),
      std::string::npos)
      << shown.text;
  EXPECT_EQ(r({"a.dat", "-m", "-n"}).text.find("旧暦"), std::string::npos);
  // Sapporo on new year's day, as published.
  const Outcome sapporo =
      r({"a.dat", "-m", "-n", "--almanac", "--place=43.0619,141.3542", "--at=2026-01-01T12:00"});
  EXPECT_NE(sapporo.text.find("日の出 7:06 日の入16:10"), std::string::npos) << sapporo.text;

  const nlohmann::json page = nlohmann::json::parse(r({"a.dat", "--json"}).text)["almanac"];
  EXPECT_EQ(page, nlohmann::json::parse(R"({
    "era": "令和", "era_year": 8, "year_eto": "丙午", "day_eto": "己巳",
    "lunar": {"year": 2026, "month": 11, "leap": false, "day": 13},
    "rokuyo": "大安", "sekki": null, "zassetsu": [], "kichijitsu": ["巳の日", "己巳の日"],
    "moon_age": 12.1, "sunrise": "06:46", "sunset": "16:31", "zone": "Asia/Tokyo",
    "place": {"lat": 35.657694444444445, "lon": 139.7414722222222}})"));
  // Abroad, the Sun's day is the run's own, on its own clock: London's
  // midsummer in summer time, and the same place read in UTC by no name.
  const auto sun_of = [&](const std::vector<std::string>& args) {
    const nlohmann::json p = nlohmann::json::parse(r(args).text)["almanac"];
    return p["sunrise"].get<std::string>() + " " + p["sunset"].get<std::string>() + " " +
           p["zone"].get<std::string>();
  };
  r.zone = &testing::london_zone();
  EXPECT_EQ(sun_of({"a.dat", "--json", "--place=51.5,-0.13", "--at=2026-06-21T12:00"}),
            "04:43 21:22 Europe/London");
  r.zone = nullptr;
  EXPECT_EQ(sun_of({"a.dat", "--json", "--place=51.5,-0.13", "--at=2026-06-21T12:00"}),
            "03:43 20:22 UTC+00:00");
  r.zone = &testing::tokyo_zone();
  const nlohmann::json polar =
      nlohmann::json::parse(r({"a.dat", "--json", "--place=78.22,15.65"}).text)["almanac"];
  EXPECT_TRUE(polar["sunrise"].is_null());
  EXPECT_TRUE(polar["sunset"].is_null());
}

TEST(Almanac, ThePagesLinesCountForThePager) {
  std::string many;
  for (int i = 0; i < 30; ++i) {
    many += "12/21,entry ";
    many += std::to_string(i);
    many += '\n';
  }
  Runner r;
  r.with_file("a.dat", many);
  r.at_time(make_day(2026, 12, 21, 12, 0));
  r.mode = OutputMode::terminal;
  r.keys = "          ";
  const std::string plain = r({"a.dat", "-c", "-n"}).text;
  const std::string paged = r({"a.dat", "-c", "-n", "--almanac"}).text;
  // Two more header lines: the first pause comes two entries earlier.
  const auto entry_before_pause = [](const std::string& text) {
    const std::size_t pause = text.find("-- more --");
    const std::size_t entry = text.rfind("entry ", pause);
    return text.substr(entry, text.find('\n', entry) - entry);
  };
  const std::string a = entry_before_pause(plain), b = entry_before_pause(paged);
  EXPECT_EQ(std::stoi(a.substr(6)) - std::stoi(b.substr(6)), 2) << a << " / " << b;
}

TEST(Edit, OpensTheScheduleThenChecksIt) {
  struct Editor {
    int status = 0;
    std::string append;  // what the editor adds to the file
    std::vector<std::string> paths;
  };
  Runner r;
  r.env.program_path = [] { return std::string("/nonexistent/bin/mekuri"); };
  r.env.config_home = "/home/me/.config";
  auto edit_with = [&](Editor& editor, std::vector<std::string> args) {
    // The hook refers to the caller's Editor, so edit_with sets it anew before a run. It writes
    // straight into the memory files, as a separate process would change the disk.
    r.env.run_editor = [&](const std::string& path) {
      editor.paths.push_back(path);
      r.files.files[path] += editor.append;
      return editor.status;
    };
    return r(args);
  };

  // No schedule yet: one is made in the configuration folder, with the sample.
  Editor first;
  const Outcome made = edit_with(first, {"--edit"});
  const std::string created = "/home/me/.config/mekuri/mekuri.dat";
  ASSERT_EQ(first.paths, std::vector<std::string>{created});
  EXPECT_EQ(made.status, 0);  // the sample is comments only
  EXPECT_EQ(made.text, "");
  EXPECT_EQ(r.files.files[created], sample_schedule);
  EXPECT_TRUE(r.files.exists("/home/me/.config/mekuri"));

  // An existing file is opened as it is, never written; then checked.
  Editor second;
  second.append = "Sun,大文字\n";
  const Outcome checked = edit_with(second, {"--edit"});
  EXPECT_EQ(checked.status, 1);
  // The added line is the eighth, after the seven of the sample; its number proves that the check
  // read the file after the editor had changed it.
  EXPECT_NE(checked.text.find(":8: 曜日「Sun」は小文字で「sun」と書いてね。"), std::string::npos)
      << checked.text;
  EXPECT_EQ(r.files.files[created], std::string(sample_schedule) + "Sun,大文字\n");

  // An editor that fails, or that is not there: no check, status 1.
  for (int status : {1, 127}) {
    Editor failing;
    failing.status = status;
    const Outcome o = edit_with(failing, {"--edit"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.text, "");
    EXPECT_EQ(o.errors, "mekuri: エディタが終了コード " + std::to_string(status) +
                            " で終わったから、確かめはしないわ。\n");
  }

  // A path given is the one opened.
  Editor given;
  r.with_file("given-edit.dat", "sun,a\n");
  const Outcome o = edit_with(given, {"--edit", "given-edit.dat"});
  EXPECT_EQ(given.paths, std::vector<std::string>{"given-edit.dat"});
  EXPECT_EQ(o.status, 0);

  // Nowhere to make one.
  Runner nowhere;
  nowhere.env.run_editor = [](const std::string&) { return 0; };
  const Outcome none = nowhere({"--edit"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.errors,
            "mekuri: 予定ファイルを作る場所がないわ（XDG_CONFIG_HOME も HOME もないの）。\n");
}

// Files where another --edit makes the schedule between the look and the
// making: its file is the one opened, as it made it.
class RacingFiles : public MemoryFiles {
 public:
  int create(const std::string& path, std::string_view content) override {
    // The other's content goes in first, so the second create meets a path that is taken; what it
    // answers is passed on, and the run has to accept it and open the file as it stands.
    MemoryFiles::create(path, "sun,先に作られた\n");
    return MemoryFiles::create(path, content);
  }
};

TEST(Edit, AnotherEditFirstOrAFolder) {
  // run is called directly, since a Runner holds plain MemoryFiles by value and could not take
  // this subclass.
  RacingFiles files;
  RunEnvironment env;
  env.program_path = [] { return std::string("/nonexistent/bin/mekuri"); };
  env.config_home = "/home/me/.config";
  std::vector<std::string> opened;
  env.run_editor = [&](const std::string& path) {
    opened.push_back(path);
    return 0;
  };
  testing::FixedClock clock(make_day(2026, 12, 20, 10, 20));
  testing::FakeScreen screen;
  EXPECT_EQ(run({"--edit"}, env, files, screen.console, screen.errors, clock), 0);
  EXPECT_EQ(opened, std::vector<std::string>{"/home/me/.config/mekuri/mekuri.dat"});
  EXPECT_EQ(files.files["/home/me/.config/mekuri/mekuri.dat"], "sun,先に作られた\n");
  EXPECT_EQ(screen.error_text(), "");

  // A folder, given or found, is refused before any editor starts.
  opened.clear();
  files.add_folder("/home/me/folder");
  // With this folder beside the program, --edit without a path finds it first, although a schedule
  // lies in the configuration folder from the run above.
  files.add_folder("/nonexistent/bin/mekuri.dat");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--edit", "/home/me/folder"}, {"--edit"}}) {
    testing::FakeScreen refused;
    EXPECT_EQ(run(args, env, files, refused.console, refused.errors, clock), 1);
    EXPECT_NE(refused.error_text().find("はフォルダだから、予定ファイルとして開けないわ。"),
              std::string::npos)
        << refused.error_text();
  }
  EXPECT_TRUE(opened.empty());
}

TEST(Edit, TheEditorIsChosenAsGitChoosesIt) {
  // Null and empty both count as not set, and the first name that is set wins. With neither, the
  // last argument decides: editor when it is true, vi when not.
  EXPECT_EQ(choose_editor("code -w", "nano", true), "code -w");
  EXPECT_EQ(choose_editor("", "nano", true), "nano");
  EXPECT_EQ(choose_editor(nullptr, nullptr, true), "editor");
  EXPECT_EQ(choose_editor(nullptr, "", false), "vi");
}

std::string ics(const std::string& events) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + events + "END:VCALENDAR\r\n";
}
// The caller's lines must close the last one themselves, or END:VEVENT would run into it.
std::string vevent(const std::string& uid, const std::string& lines) {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\n" + lines +
         "END:VEVENT\r\n";
}

// A synced folder: an event a file, in subfolders too, beside files that are
// no calendar and a link back up.
Runner with_calendar_folder() {
  Runner r;
  r.zone = &testing::utc_zone();
  r.with_file("s.dat", "sun,ファイルの予定\n");
  r.files.add_folder("cal");
  r.files.add_folder("cal/work");
  r.with_file("cal/a.ics", ics(vevent("a",
                                      "SUMMARY:出張\r\nLOCATION:大阪\r\n"
                                      "DTSTART:20261220T120000Z\r\nDTEND:20261220T130000Z\r\n")));
  r.with_file("cal/work/b.ics", ics(vevent("b",
                                           "SUMMARY:休み\x1b[2J\r\nDTSTART;VALUE=DATE:20261220\r\n"
                                           "DTEND;VALUE=DATE:20261222\r\nCATEGORIES:重要\r\n")));
  r.with_file("cal/work/c.ics", ics(vevent("c", "SUMMARY:朝会\r\nDTSTART:20261220T110000Z\r\n")));
  r.with_file("cal/notes.txt", "not a calendar");
  r.files.links["cal/work/up/"] = "cal";
  return r;
}

TEST(Calendars, ShownAfterTheFileInEveryList) {
  Runner r = with_calendar_folder();
  const Outcome o = r({"-n", "-c", "--calendar=cal", "s.dat"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.text.find("重要な予定よ。気をつけてね☆\n\n"
                        "  2026/12/20\n    休み^[[2J\n\n"),
            std::string::npos)
      << o.text;
  EXPECT_NE(o.text.find("今日は　ファイルの予定  \n"
                        "　　　　休み^[[2J  \n"
                        "　　　　朝会  "),
            std::string::npos)
      << o.text;
  EXPECT_NE(o.text.find("出張（大阪）"), std::string::npos);
  EXPECT_NE(o.text.find("明日は　休み^[[2J  \n"), std::string::npos) << o.text;
  // The loop is told once, and nothing else.
  EXPECT_EQ(
      o.errors,
      "mekuri: cal/work/up: シンボリックリンクで上のフォルダに戻っているから、中は読まないわ。\n");

  const Outcome next = r({"--next", "--calendar=cal", "s.dat"});
  EXPECT_EQ(next.text, "11:00 朝会 あと40分\n");
}

// The configuration's calendars are read when the command line names none;
// one --calendar= takes their place.
TEST(Calendars, TheConfigurationsUnlessTheCommandLineNamesSome) {
  Runner r = with_calendar_folder();
  r.env.config_home = "/home/me/.config";
  r.env.home = "/home/me";
  r.with_file("/home/me/.config/mekuri/config.toml", "calendars = [\"~/cal.ics\"]\n");
  r.with_file("/home/me/cal.ics", ics(vevent("h", "SUMMARY:家族\r\nDTSTART:20261220T150000Z\r\n")));
  const Outcome from_config = r({"-n", "-c", "s.dat"});
  EXPECT_NE(from_config.text.find("家族"), std::string::npos) << from_config.text;
  EXPECT_EQ(from_config.text.find("朝会"), std::string::npos);
  const Outcome given = r({"-n", "-c", "--calendar=cal", "s.dat"});
  EXPECT_EQ(given.text.find("家族"), std::string::npos);
  EXPECT_NE(given.text.find("朝会"), std::string::npos);
}

TEST(Calendars, JsonNamesEachEntrysSource) {
  Runner r = with_calendar_folder();
  const nlohmann::json doc = nlohmann::json::parse(r({"--json", "--calendar=cal", "s.dat"}).text);
  ASSERT_EQ(doc["today"].size(), 4u);
  EXPECT_EQ(doc["today"][0]["source"], "s.dat");
  EXPECT_EQ(doc["today"][1]["text"], "休み\x1b[2J");
  EXPECT_EQ(doc["today"][1]["source"], "cal");
  EXPECT_EQ(doc["today"][3]["text"], "出張（大阪）");
  EXPECT_EQ(doc["today"][3]["state"], "upcoming");
  EXPECT_EQ(doc["today"][3]["end"], "13:00");
  EXPECT_EQ(doc["important"][0]["next_date"], "2026-12-20");
}

TEST(Calendars, BadInputIsToldOncePerFile) {
  Runner r;
  r.with_file("s.dat", "sun,ファイルの予定\n");
  const std::string good = vevent("ok", "SUMMARY:ok\r\nDTSTART:20261220T150000Z\r\n");
  r.with_file("broken.ics",
              ics(vevent("x", "SUMMARY:x\r\nDTSTART;TZID=Nowhere:20261220T090000\r\n") +
                  vevent("y", "SUMMARY:y\r\nDTSTART:soon\r\n") + good));
  r.with_file("big.ics", std::string(static_cast<std::size_t>(largest_calendar) + 1, 'x'));
  r.files.unreadable["locked.ics"] = EACCES;
  const Outcome o = r({"-n", "-c", "--calendar=broken.ics", "--calendar=big.ics",
                       "--calendar=locked.ics", "--calendar=gone", "s.dat"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.text.find("ok  "), std::string::npos);
  EXPECT_NE(o.text.find("ファイルの予定"), std::string::npos);
  EXPECT_EQ(o.errors,
            "mekuri: broken.ics: 8 行目: TZID Nowhere はどこにもない時間帯だから、"
            "この時刻は手元の時間で読むわ。（ほかに 2 件。--check で全部見られるわ）\n"
            "mekuri: big.ics: 32 MB より大きいから、読まないわ。\n"
            "mekuri: locked.ics: Permission denied\n"
            "mekuri: gone: No such file or directory\n");

  const Outcome check = r({"--check", "--calendar=broken.ics", "s.dat"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(
      check.text,
      "broken.ics:8: TZID Nowhere はどこにもない時間帯だから、この時刻は手元の時間で読むわ。\n"
      "broken.ics:10: 読めない行があったわ: Can't parse as DATE-TIME value in DTSTART "
      "property. Removing entire property: soon\n"
      "broken.ics:14: DTSTART が読めないから、この予定は出さないわ。\n");
  // The check reads every event, the past ones too.
  r.with_file("old.ics", ics(vevent("o", "SUMMARY:o\r\nDTSTART;TZID=Nowhere:20100101T090000\r\n")));
  EXPECT_EQ(r({"--check", "--calendar=old.ics", "s.dat"}).text,
            "old.ics:8: TZID Nowhere はどこにもない時間帯だから、この時刻は手元の時間で読むわ。\n");
  EXPECT_EQ(r({"--calendar=old.ics", "s.dat"}).errors, "");
}

// A named pipe or a device where a regular file is read (in a calendar
// folder, as a calendar, as the configuration, in a default place of the
// schedule) is named and left; the rest is shown. Only the schedule file
// named on the command line may be one (`mekuri <(grep ...)`).
TEST(Files, OnlyARegularFileWhereOneIsRead) {
  Runner r;
  r.env.config_home = "/home/me/.config";
  r.with_file("s.dat", "sun,ファイルの予定\n");
  r.files.add_folder("cal");
  r.with_file("cal/a.ics", ics(vevent("a", "SUMMARY:ok\r\nDTSTART:20261220T150000Z\r\n")));
  r.with_file("cal/pipe.ics", ics(vevent("p", "SUMMARY:pipe\r\nDTSTART:20261220T150000Z\r\n")));
  r.with_file("dev.ics", "");
  r.with_file("/home/me/.config/mekuri/config.toml", "color = \"never\"\n");
  for (const char* special :
       {"cal/pipe.ics", "dev.ics", "/home/me/.config/mekuri/config.toml", "s.dat"}) {
    r.files.not_regular.insert(special);
  }
  const std::string why = "名前付きパイプやデバイスで、普通のファイルではないから、読まないわ。";
  const Outcome o = r({"-n", "-c", "--calendar=cal", "--calendar=dev.ics", "s.dat"});
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.text.find("ok  "), std::string::npos);
  EXPECT_NE(o.text.find("ファイルの予定"), std::string::npos);
  EXPECT_EQ(o.text.find("pipe"), std::string::npos);
  EXPECT_EQ(o.errors, "mekuri: /home/me/.config/mekuri/config.toml: " + why +
                          "\n"
                          "mekuri: cal/pipe.ics: " +
                          why + "\nmekuri: dev.ics: " + why + "\n");
  const Outcome check = r({"--check", "--calendar=cal", "s.dat"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.text, "cal/pipe.ics: " + why + "\n");

  // In a default place the schedule is found, not named: a pipe there is not read.
  r.with_file("/home/me/.config/mekuri/mekuri.dat", "sun,既定の場所\n");
  r.files.not_regular.insert("/home/me/.config/mekuri/mekuri.dat");
  const Outcome found = r({"-n", "-c"});
  EXPECT_EQ(found.status, 1);
  EXPECT_NE(found.errors.find("mekuri: /home/me/.config/mekuri/mekuri.dat: " + why),
            std::string::npos)
      << found.errors;
}

TEST(Export, EveryFormAsAnEvent) {
  struct Case {
    const char* line;
    std::vector<std::string> parts;  // in the event, in this order
  };
  const std::vector<Case> cases = {
      {"sun,日曜",
       {"DTSTART;VALUE=DATE:20000102", "DTEND;VALUE=DATE:20000103", "RRULE:FREQ=WEEKLY;BYDAY=SU",
        "SUMMARY:日曜"}},
      {"12/25@10:00,毎年",
       {"DTSTART;TZID=Asia/Tokyo:20001225T100000", "RRULE:FREQ=YEARLY;BYMONTHDAY=25;BYMONTH=12"}},
      {"**/15@23:00-01:00,夜",
       {"DTSTART;TZID=Asia/Tokyo:20000115T230000", "DTEND;TZID=Asia/Tokyo:20000116T010000",
        "RRULE:FREQ=MONTHLY;BYMONTHDAY=15"}},
      {"#2026/12/31,大晦日", {"DTSTART;VALUE=DATE:20261231", "SUMMARY:大晦日", "PRIORITY:1"}},
      {"2027/**/10@09:00,十日",
       {"DTSTART;TZID=Asia/Tokyo:20270110T090000",
        "RRULE:FREQ=MONTHLY;UNTIL=20271231T145959Z;BYMONTHDAY=10"}},
      {"wed#2@09:00-10:00,第二水曜",
       {"DTSTART;TZID=Asia/Tokyo:20000112T090000", "DTEND;TZID=Asia/Tokyo:20000112T100000",
        "RRULE:FREQ=MONTHLY;BYDAY=2WE"}},
      {"fri#L,最終金曜", {"DTSTART;VALUE=DATE:20000128", "RRULE:FREQ=MONTHLY;BYDAY=-1FR"}},
      {"sun,a\x1b[2J,b", {"SUMMARY:a^[[2J\\,b"}},
  };
  for (const Case& c : cases) {
    Runner r;
    r.zone = &testing::tokyo_zone();
    r.with_file("s.dat", std::string(c.line) + "\n");
    const Outcome o = r({"--export=ics", "s.dat"});
    EXPECT_EQ(o.status, 0) << c.line;
    EXPECT_EQ(o.errors, "") << c.line;
    EXPECT_NE(o.text.find("BEGIN:VTIMEZONE\r\nTZID:Asia/Tokyo\r\n"), std::string::npos);
    const std::size_t event = o.text.find("BEGIN:VEVENT\r\n");
    ASSERT_NE(event, std::string::npos) << c.line;
    std::size_t at = event;
    for (const std::string& part : c.parts) {
      const std::size_t found = o.text.find(part + "\r\n", at);
      EXPECT_NE(found, std::string::npos) << c.line << ": " << part << "\n" << o.text.substr(event);
      if (found != std::string::npos) at = found;
    }
  }
}

// A night shift runs past midnight alike from the file and from a calendar:
// the file's line, the same exported and read back, and one written by hand
// give the same lists, --next and --json at each moment.
TEST(Calendars, ANightShiftAsTheFilesRangePastMidnight) {
  Runner r;
  r.zone = &testing::tokyo_zone();
  r.with_file("s.dat", "sat@23:00-02:00,夜勤\n");
  r.with_file("none.dat", "");
  r.with_file("exported.ics", r({"--export=ics", "s.dat"}).text);
  r.with_file("hand.ics", ics(vevent("n",
                                     "SUMMARY:夜勤\r\nDTSTART;TZID=Asia/Tokyo:20261219T230000\r\n"
                                     "DTEND;TZID=Asia/Tokyo:20261220T020000\r\n")));
  struct Case {
    DayRecord at;
    std::string today;  // today's list's line
    std::string next;   // --next
    const char* state;  // today's first entry in --json; null: none
    int minutes_left;
  } cases[] = {
      {make_day(2026, 12, 19, 23, 30), "今日は　夜勤  23:00-02:00 実行中",
       "23:00-02:00 夜勤 実行中\n", "running", 150},
      {make_day(2026, 12, 20, 1, 0), "今日は　夜勤  23:00-02:00 実行中",
       "23:00-02:00 夜勤 実行中\n", "running", 60},
      {make_day(2026, 12, 20, 2, 0), "今日は　なにもないわねぇ〜", "", nullptr, 0},
      {make_day(2026, 12, 20, 8, 0), "今日は　なにもないわねぇ〜", "", nullptr, 0},
  };
  const std::vector<std::vector<std::string>> sources = {
      {"s.dat"}, {"--calendar=exported.ics", "none.dat"}, {"--calendar=hand.ics", "none.dat"}};
  for (const Case& c : cases) {
    r.at_time(c.at);
    // The digest from a calendar is the file's, byte for byte.
    const std::string file_digest = r({"-m", "s.dat"}).text;
    for (const std::vector<std::string>& source : sources) {
      SCOPED_TRACE(source.front() + " at " + std::to_string(c.at.day) + " " +
                   std::to_string(c.at.hour) + ":" + std::to_string(c.at.minute));
      auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), source.begin(), source.end());
        return r(args);
      };
      const Outcome digest = with({"-m"});
      EXPECT_EQ(digest.errors, "");
      EXPECT_EQ(digest.text, file_digest);
      std::string today = digest.text.substr(digest.text.find("今日は"));
      today = today.substr(0, today.find('\n'));
      // The blanks up to each column, squeezed.
      std::string squeezed;
      for (const char ch : today) {
        if (ch != ' ' || squeezed.size() < 2 || squeezed.substr(squeezed.size() - 2) != "  ") {
          squeezed += ch;
        }
      }
      EXPECT_EQ(squeezed, c.today);
      EXPECT_NE(digest.text.find("明日は　なにもないわねぇ〜"), std::string::npos) << digest.text;
      EXPECT_EQ(with({"--next"}).text, c.next);
      const nlohmann::json doc = nlohmann::json::parse(with({"--json"}).text);
      if (c.state == nullptr) {
        EXPECT_TRUE(doc["today"].empty()) << doc["today"].dump();
      } else {
        ASSERT_EQ(doc["today"].size(), 1u);
        EXPECT_EQ(doc["today"][0]["text"], "夜勤");
        EXPECT_EQ(doc["today"][0]["start"], "23:00");
        EXPECT_EQ(doc["today"][0]["end"], "02:00");
        EXPECT_EQ(doc["today"][0]["state"], c.state);
        EXPECT_EQ(doc["today"][0]["minutes_left"], c.minutes_left);
      }
      EXPECT_TRUE(doc["tomorrow"].empty());
    }
  }
}

// A timed event of fifty hours keeps its state by its real end.
TEST(Calendars, AnEventOfFiftyHoursRunsUntilItsRealEnd) {
  Runner r;
  r.zone = &testing::utc_zone();
  r.with_file("none.dat", "");
  r.with_file("long.ics", ics(vevent("l",
                                     "SUMMARY:長丁場\r\nDTSTART:20261219T100000Z\r\n"
                                     "DTEND:20261221T120000Z\r\n")));
  struct Case {
    DayRecord at;
    const char* state;  // null: not in today's list
    int minutes_left;
    std::string next;
  } cases[] = {
      {make_day(2026, 12, 19, 9, 0), "upcoming", 60, "10:00-12:00 長丁場 あと01:00\n"},
      {make_day(2026, 12, 19, 13, 0), "running", 47 * 60, "10:00-12:00 長丁場 実行中\n"},
      {make_day(2026, 12, 20, 13, 0), "running", 23 * 60, "10:00-12:00 長丁場 実行中\n"},
      {make_day(2026, 12, 21, 11, 0), "running", 60, "10:00-12:00 長丁場 実行中\n"},
      {make_day(2026, 12, 21, 12, 0), nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.day) + " " + std::to_string(c.at.hour));
    r.at_time(c.at);
    EXPECT_EQ(r({"--next", "--calendar=long.ics", "none.dat"}).text, c.next);
    const nlohmann::json doc =
        nlohmann::json::parse(r({"--json", "--calendar=long.ics", "none.dat"}).text);
    if (c.state == nullptr) {
      EXPECT_TRUE(doc["today"].empty()) << doc["today"].dump();
      continue;
    }
    ASSERT_EQ(doc["today"].size(), 1u);
    EXPECT_EQ(doc["today"][0]["state"], c.state);
    EXPECT_EQ(doc["today"][0]["minutes_left"], c.minutes_left);
  }
}

// Each entry is written as it is read. A time past 24:00 or off the clock is
// refused with a message and the rest written; a file whose later blocks turn it into
// Shift-JIS after UTF-8 texts were written says so.
TEST(Export, WrittenAsReadAndWhatItCannotWriteTold) {
  const std::string later(70 * 1024, '\n');  // past the first block read
  const std::string at_24 = "時刻が 24 時を越えているから、書き出さないわ。";
  const std::string off_clock = "時刻の時か分が時計にない数だから、書き出さないわ。";
  const struct {
    const char* name;
    std::string file;
    int events;
    std::vector<std::string> summaries;
    std::string errors;  // its start
  } cases[] = {
      {"a start at 24:00", "sun@24:00,零時\nmon,ok\n", 1, {"ok"}, "mekuri: s.dat:1: " + at_24},
      {"an end at 24:00", "sun@23:00-24:00,夜\nmon,ok\n", 1, {"ok"}, "mekuri: s.dat:1: " + at_24},
      {"an end at 23:59", "sun@23:00-23:59,夜\n", 1, {"夜"}, ""},
      // The lists order these as their fields do; a calendar would put them
      // at another time.
      {"a minute past 59", "sun@09:85,朝\nmon,ok\n", 1, {"ok"}, "mekuri: s.dat:1: " + off_clock},
      {"an end's minute past 59",
       "sun@09:00-09:60,朝\nmon,ok\n",
       1,
       {"ok"},
       "mekuri: s.dat:1: " + off_clock},
      {"a minute with its sign",
       "sun@1:-5 ,朝\nmon,ok\n",
       1,
       {"ok"},
       "mekuri: s.dat:1: " + off_clock},
      {"a minute read into the colon's place",
       "sun@1\xff"
       "800,朝\nmon,ok\n",
       1,
       {"ok"},
       "mekuri: s.dat:1: " + off_clock},
      {"the last minute of the day", "sun@23:59,夜\n", 1, {"夜"}, ""},
      {"a line past 1 MiB",
       "sun," + std::string(1024 * 1024, 'x') + "\nmon,ok\n",
       1,
       {"ok"},
       "mekuri: s.dat:1: この行は 1048576 バイトより長いから、読み飛ばしたわ。"},
      {"Shift-JIS in one block", "mon,abc\nsun,\x93\xfa\n", 2, {"abc", "日"}, ""},
      {"UTF-8 then Shift-JIS blocks later",
       "sun,日本\n" + later + "mon,\x93\xfa\n",
       2,
       {"日本", "日"},
       "mekuri: s.dat:71682: この辺りで UTF-8 でない字があったから、ここからは Shift-JIS "
       "として書き出したわ。1 行目までは UTF-8 として書き出したから"},
  };
  for (const auto& c : cases) {
    Runner r;
    r.zone = &testing::utc_zone();
    r.with_file("s.dat", c.file);
    const Outcome o = r({"--export=ics", "s.dat"});
    EXPECT_EQ(o.status, 0) << c.name;
    EXPECT_EQ(o.errors.substr(0, c.errors.size()), c.errors) << c.name << "\n" << o.errors;
    if (c.errors.empty()) {
      EXPECT_EQ(o.errors, "") << c.name;
    }
    std::vector<std::string> summaries;
    for (std::size_t at = o.text.find("SUMMARY:"); at != std::string::npos;
         at = o.text.find("SUMMARY:", at + 1)) {
      summaries.push_back(o.text.substr(at + 8, o.text.find('\r', at) - at - 8));
    }
    EXPECT_EQ(summaries, c.summaries) << c.name;
    EXPECT_EQ(static_cast<int>(summaries.size()), c.events) << c.name;
    EXPECT_EQ(o.text.substr(0, 17), "BEGIN:VCALENDAR\r\n") << c.name;
    EXPECT_EQ(o.text.substr(o.text.size() - 15), "END:VCALENDAR\r\n") << c.name;
  }
}

TEST(Export, SameLineSameUidAndShownLinesOnly) {
  Runner r;
  r.zone = &testing::utc_zone();
  auto uids = [&](const std::string& file) {
    r.with_file("s.dat", file);
    const Outcome o = r({"--export=ics", "s.dat"});
    std::vector<std::string> out;
    for (std::size_t at = o.text.find("UID:"); at != std::string::npos;
         at = o.text.find("UID:", at + 1)) {
      out.push_back(o.text.substr(at, o.text.find('\r', at) - at));
    }
    return std::pair(out, o.errors);
  };
  const auto [before, no_errors] = uids("sun,a\nmon,b\nsun,a\n");
  const auto [after, errors] = uids("# moved\n02/30,ない日\nmon,b\nsun,a\ntue,new\nsun,a\n");
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0], before[1]);  // mon,b
  EXPECT_EQ(after[1], before[0]);  // the first sun,a
  EXPECT_EQ(after[3], before[2]);  // the second
  EXPECT_NE(before[0], before[2]);
  EXPECT_EQ(no_errors, "");
  EXPECT_EQ(errors, "mekuri: s.dat:2: 2月30日はないわ。\n");
  // UTC times are written as such.
  r.with_file("s.dat", "sun@09:00,t\n");
  EXPECT_NE(r({"--export=ics", "s.dat"}).text.find("DTSTART:20000102T090000Z\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace mekuri

namespace mekuri {
namespace {

// The cells a row of the digest takes, its escapes none.
int row_cells(const std::string& row) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  const locale_t previous = uselocale(utf8);
  int cells = 0;
  for (std::size_t pos = 0; pos < row.size();) {
    if (row[pos] == '\x1b') {
      pos = row.find_first_of("ABCDKmC", pos + 2) + 1;  // the colour or the move ends there
      continue;
    }
    const auto byte = static_cast<unsigned char>(row[pos]);
    const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    wchar_t wc = 0;
    std::mbstate_t state{};
    std::mbrtowc(&wc, row.data() + pos, length, &state);
    cells += std::max(0, wcwidth(wc));
    pos += length;
  }
  uselocale(previous);
  return cells;
}

std::vector<std::string> rows_of(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    rows.push_back(text.substr(at, nl - at));
  }
  if (at < text.size()) rows.push_back(text.substr(at));
  return rows;
}

// The kinds of entries of the example, on a terminal that reaches its
// columns with spaces (so the rows read as text), at narrowing widths: each
// row of the program's fits the window (the file's long text and the saying
// wrap between their characters), and the times stand where they move to.
TEST(Narrow, EveryRowFitsTheWindowAndTheTimesMoveLeftOrBelow) {
  const std::string schedule =
      "#sat#3@10:00-12:00,資源回収\n"
      "#2027/01/02@18:00,新年会\n"
      "2027/01/01@10:00-11:00,会議\n"
      "2027/01/01@13:00,昼\n"
      "2027/01/01@11:00-13:00,実行中のもの\n"
      "2027/01/01,終日の予定がとても長いテキストで窓の幅を超えてしまう\n"
      "sat@23:00-02:00,夜勤\n";
  const std::string long_text = "終日の予定がとても長いテキストで窓の幅を超えてしまう";
  auto pad = [](int n) { return std::string(static_cast<std::size_t>(n), ' '); };
  struct {
    int columns;
    std::vector<std::string> rows;  // in this order, one after the other
  } cases[] = {
      {79,
       {"今日は　会議" + pad(46) + "10:00-11:00 済",
        "　　　　昼" + pad(48) + "13:00       あと55分",
        "　　　　実行中のもの" + pad(38) + "11:00-13:00 実行中"}},
      // The time left ends in the last column.
      {60,
       {"今日は　会議" + pad(27) + "10:00-11:00 済",
        "　　　　昼" + pad(29) + "13:00       あと55分",
        "　　　　実行中のもの" + pad(19) + "11:00-13:00 実行中"}},
      // A text that reaches the times' column has them on the next row.
      {40,
       {"今日は　会議" + pad(7) + "10:00-11:00 済", "　　　　昼" + pad(9) + "13:00       あと55分",
        "　　　　実行中のもの", pad(19) + "11:00-13:00 実行中"}},
      {30,
       {"今日は　会議", pad(9) + "10:00-11:00 済", "　　　　昼", pad(9) + "13:00       あと55分",
        "　　　　実行中のもの", pad(9) + "11:00-13:00 実行中"}},
      // The time left beside the times where it fits, else below them.
      {20,
       {"今日は　会議", pad(8) + "10:00-11:00", pad(8) + "済", "　　　　昼", pad(8) + "13:00",
        pad(8) + "あと55分", "　　　　実行中のもの", pad(8) + "11:00-13:00", pad(8) + "実行中"}},
      // Under 19 columns a range comes left of the indent.
      {15,
       {"今日は　会議", pad(4) + "10:00-11:00", pad(4) + "済", "　　　　昼", pad(4) + "13:00",
        pad(4) + "あと55分", "　　　　実行中のもの", pad(4) + "11:00-13:00", pad(4) + "実行中"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    Runner r;
    r.with_file("n.dat", schedule).at_time(make_day(2027, 1, 1, 12, 5));
    r.mode = OutputMode::terminal;
    r.env.term = "dumb";
    r.sizes = {{c.columns, 24}};
    const Outcome o = r({"n.dat", "-n", "-m", "--almanac"});
    const std::vector<std::string> rows = rows_of(o.text);
    auto at = std::find(rows.begin(), rows.end(), c.rows.front());
    ASSERT_NE(at, rows.end()) << o.text;
    ASSERT_LE(c.rows.size(), static_cast<std::size_t>(rows.end() - at));
    EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(c.rows.size())), c.rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool text = rows[i].find(long_text) != std::string::npos ||
                        (i > 0 && rows[i - 1].find("今日の一言") != std::string::npos);
      if (c.columns >= 20 && !text) {
        EXPECT_LE(row_cells(rows[i]), c.columns) << rows[i];
      }
    }
  }
}

// The header, the almanac, the calendar, the important list and the saying
// on a narrow window: rules as wide as the window, rows broken between
// their items.
TEST(Narrow, TheHeaderTheCalendarAndTheBoxBreakBetweenTheirItems) {
  auto digest = [](int columns) {
    Runner r;
    r.with_file("n.dat", "#sat#3@10:00-12:00,資源回収\n#2027/01/02@18:00,新年会\n")
        .at_time(make_day(2027, 1, 1, 12, 5));
    r.zone = &testing::tokyo_zone();
    r.mode = OutputMode::terminal;
    r.env.term = "dumb";
    r.sizes = {{columns, 24}};
    return r({"n.dat", "-n", "-m", "--almanac"}).text;
  };
  struct {
    int columns;
    std::string rows;
  } cases[] = {
      {79, "===== 千代乃ちゃんの予定表 version " + std::string(MEKURI_VERSION_TEXT) + " " +
               std::string(34, '=') + "\n"},
      {60, "===== 千代乃ちゃんの予定表 version " + std::string(MEKURI_VERSION_TEXT) + " " +
               std::string(15, '=') + "\n"},
      {30, "===== 千代乃ちゃんの予定表\nversion " + std::string(MEKURI_VERSION_TEXT) + "\n\n"},
      {20, "=====\n千代乃ちゃんの予定表\nversion " + std::string(MEKURI_VERSION_TEXT) + "\n\n"},
      {79,
       "２０２７／０１／０１（金）  １２：０５  元日\n"
       "令和９年（丁未） 旧暦11月24日 仏滅 庚辰 月齢23.1 日の出 6:50 日の入16:38\n"},
      {40,
       "\n２０２７／０１／０１（金）  １２：０５\n元日\n"
       "令和９年（丁未） 旧暦11月24日 仏滅 庚辰\n月齢23.1 日の出 6:50 日の入16:38\n"},
      {20, "\n２０２７／０１／０１\n（金）  １２：０５\n元日\n令和９年（丁未）\n"},
      {28, "\nSun Mon Tue Wed Thu Fri Sat\n"},
      {27, "\nSu Mo Tu We Th Fr Sa\n" + std::string(15, ' ') + "\x1b[;7m 1\x1b[m  2\n" +
               " 3  4  5  6  7  8  9\n"},
      {30, "\n重要な予定よ。気をつけてね☆\n\n  (sat#3)  10:00〜12:00\n    資源回収\n"},
      {20,
       "\n重要な予定よ。\n気をつけてね☆\n\n  (sat#3)\n  10:00〜12:00\n    資源回収\n"
       "  2027/01/02\n  18:00〜\n    新年会\n"},
      {79, "\n" + std::string(79, '=') + "\n千代乃の今日の一言  "},
      {40, "\n" + std::string(40, '=') + "\n千代乃の今日の一言\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    const std::string text = digest(c.columns);
    EXPECT_NE(text.find(c.rows), std::string::npos) << text;
  }
  // Stream output knows no width: the classic layout, whatever the window.
  Runner r;
  r.with_file("n.dat", "").at_time(make_day(2027, 1, 1, 12, 5));
  r.sizes = {{20, 24}};
  EXPECT_NE(r({"n.dat", "-n"}).text.find(std::string(79, '=')), std::string::npos);
}

}  // namespace
}  // namespace mekuri

namespace mekuri {
namespace {

// The events of an export, each as written.
std::vector<std::string> events_of(const std::string& ics) {
  std::vector<std::string> out;
  for (std::size_t at = ics.find("BEGIN:VEVENT\r\n"); at != std::string::npos;
       at = ics.find("BEGIN:VEVENT\r\n", at + 1)) {
    const std::size_t end = ics.find("END:VEVENT\r\n", at) + 12;
    out.push_back(ics.substr(at, end - at));
  }
  return out;
}

// The export's own writer against the iCalendar library's serialisation:
// each event read by the library and written again is the same bytes, over
// every form, every character TEXT escapes, texts that fold at every width
// and a Shift-JIS file. Only where the library would split a CRLF does the
// writer keep it whole.
TEST(Export, EventsAreTheLibrarysOwnSerialisation) {
  std::string error;
  const IcalLibrary* ical = ical_library(&testing::test_code(), error);
  ASSERT_NE(ical, nullptr) << error;
  std::string file =
      "sun,日曜\n12/25@10:00,毎年\n**/15@23:00-01:00,夜\n#2026/12/31,大晦日\n"
      "2027/**/10@09:00,十日\nwed#2@09:00-10:00,第二水曜\nfri#L,最終金曜\nmon#5@07:30,五回目\n"
      "02/29,閏日\n#thu@12:00-13:00,a\\b;c,d\"e:f g\n12/31@23:59-00:01,年越し\n"
      "sun,a\x1b[2J,b\x7f\n";
  for (int width = 50; width <= 160; ++width) {
    file += "sat," + std::string(static_cast<std::size_t>(width), 'x') + "\n";
    // (A blank after the comma is kept, but the library's reader drops it.)
    file += "sat,長い" + std::string(static_cast<std::size_t>(width % 7), ' ') +
            std::string(static_cast<std::size_t>(width), ';') + "\n";
    std::string mixed;
    for (int i = 0; i < width; ++i) mixed += i % 3 == 0 ? "予" : (i % 3 == 1 ? "a" : ",");
    file += "sat@08:00," + mixed + "\n";
  }
  const std::string bad_fold = "sat," + std::string(73, 'a') + "\n";
  for (const std::string& contents :
       {file, std::string("mon,\x93\xfa\x96\x7b;\x8c\xea,\\\nsun@09:00,\x83\x5c\x83\x5c\n")}) {
    for (const testing::TableZone* zone : {&testing::tokyo_zone(), &testing::utc_zone()}) {
      Runner r;
      r.zone = zone;
      r.with_file("s.dat", contents);
      const Outcome o = r({"--export=ics", "s.dat"});
      EXPECT_EQ(o.status, 0);
      const std::vector<std::string> events = events_of(o.text);
      EXPECT_GE(events.size(), 2u);
      for (const std::string& event : events) {
        icalcomponent* read = ical->icalparser_parse_string(event.c_str());
        ASSERT_NE(read, nullptr) << event;
        char* again = ical->icalcomponent_as_ical_string_r(read);
        std::string expected = again;
        for (std::size_t split = expected.find("\r\r\n \n"); split != std::string::npos;
             split = expected.find("\r\r\n \n", split)) {
          expected.replace(split, 5, "\r\n");
        }
        EXPECT_EQ(event, expected);
        ical->icalmemory_free_buffer(again);
        ical->icalcomponent_free(read);
      }
    }
  }
  Runner r;
  r.zone = &testing::utc_zone();
  r.with_file("s.dat", bad_fold);
  const std::vector<std::string> events = events_of(r({"--export=ics", "s.dat"}).text);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("SUMMARY:\r\n " + std::string(73, 'a') + "\r\nEND:VEVENT"),
            std::string::npos)
      << events[0];
}

// A zone of no name (a POSIX TZ such as JST-9) writes UTC times, says so
// once, and its recurring entries fall on the local days the file gives:
// read back, each is on the days the file's line is, across month ends
// and a leap day, or is refused with a message where no rule can hold them.
TEST(Export, AZoneWithoutANameWritesUtcOnTheFilesDays) {
  const testing::TableZone jst("", 9 * 3600);
  const testing::TableZone eastern("", -5 * 3600,
                                   {{1772953200, -4 * 3600}, {1793512800, -5 * 3600}});
  const std::string said =
      "mekuri: 時間帯 (TZ) の名前が分からないから、時刻は UTC で書き出したわ（繰り返す予定は最初の"
      "日の時差で）。TZ=Asia/Tokyo のように名前で指定すると、その時間帯で書き出すわ。\n";
  const std::string refused = "この繰り返しは UTC の日付では書けないから、書き出さないわ。";
  struct Case {
    const testing::TableZone* zone;
    const char* line;
    std::vector<std::string> parts;  // in the event, in this order; none: refused
  };
  const std::vector<Case> cases = {
      {&jst, "sun,終日", {"DTSTART;VALUE=DATE:20000102", "RRULE:FREQ=WEEKLY;BYDAY=SU"}},
      {&jst, "sun@10:00,昼", {"DTSTART:20000102T010000Z", "RRULE:FREQ=WEEKLY;BYDAY=SU"}},
      {&jst,
       "sun@08:00-09:30,朝",
       {"DTSTART:20000101T230000Z", "DTEND:20000102T003000Z", "RRULE:FREQ=WEEKLY;BYDAY=SA"}},
      {&jst, "sun@09:00,零時", {"DTSTART:20000102T000000Z", "RRULE:FREQ=WEEKLY;BYDAY=SU"}},
      {&jst, "**/01@08:00,一日", {"RRULE:FREQ=MONTHLY;BYMONTHDAY=-1"}},
      {&jst, "**/15@08:00,十五日", {"RRULE:FREQ=MONTHLY;BYMONTHDAY=14"}},
      {&jst,
       "**/30@08:00,三十日",
       {"RRULE:FREQ=MONTHLY;BYMONTHDAY=29;BYMONTH=1,3,4,5,6,7,8,9,10,11,12"}},
      {&jst, "**/31@08:00,三十一日", {"RRULE:FREQ=MONTHLY;BYMONTHDAY=30;BYMONTH=1,3,5,7,8,10,12"}},
      {&jst, "**/29@08:00,二十九日", {}},
      {&jst, "03/01@08:00,三月", {"RRULE:FREQ=YEARLY;BYMONTHDAY=-1;BYMONTH=2"}},
      {&jst, "02/29@08:00,閏日", {}},
      {&jst, "mon#1@08:00,第一月曜", {"RRULE:FREQ=MONTHLY;BYDAY=SU;BYMONTHDAY=-1,1,2,3,4,5,6"}},
      {&jst,
       "fri#L@08:00,最終金曜",
       {"RRULE:FREQ=MONTHLY;BYDAY=TH;BYMONTHDAY=-8,-7,-6,-5,-4,-3,-2"}},
      {&jst, "mon#5@08:00,第五月曜", {}},
      {&jst,
       "2027/**/10@08:00,十日",
       {"DTSTART:20270109T230000Z", "RRULE:FREQ=MONTHLY;UNTIL=20271231T145959Z;BYMONTHDAY=9"}},
      {&jst, "2026/12/25@08:00,一度", {"DTSTART:20261224T230000Z", "SUMMARY:一度"}},
      {&eastern, "sun@20:00,夜", {"DTSTART:20000103T010000Z", "RRULE:FREQ=WEEKLY;BYDAY=MO"}},
      {&eastern, "12/31@20:00,大晦日", {"RRULE:FREQ=YEARLY;BYMONTHDAY=1;BYMONTH=1"}},
      {&eastern, "02/28@20:00,月末", {}},
      {&eastern, "**/28@20:00,二十八日", {}},
      {&eastern,
       "wed#2@19:30,第二水曜",
       {"RRULE:FREQ=MONTHLY;BYDAY=TH;BYMONTHDAY=9,10,11,12,13,14,15"}},
      {&eastern,
       "sat#L@19:00,最終土曜",
       {"RRULE:FREQ=MONTHLY;BYDAY=SU;BYMONTHDAY=-6,-5,-4,-3,-2,-1,1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Runner r;
    r.zone = c.zone;
    r.with_file("s.dat", std::string(c.line) + "\n");
    r.with_file("none.dat", "");
    const Outcome o = r({"--export=ics", "s.dat"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.text.find("TZID"), std::string::npos);
    const std::vector<std::string> events = events_of(o.text);
    if (c.parts.empty()) {
      EXPECT_EQ(o.errors, said + "mekuri: s.dat:1: " + refused + "\n");
      EXPECT_TRUE(events.empty());
      continue;
    }
    EXPECT_EQ(o.errors, said);
    ASSERT_EQ(events.size(), 1u);
    std::size_t at = 0;
    for (const std::string& part : c.parts) {
      const std::size_t found = events[0].find(part + "\r\n", at);
      EXPECT_NE(found, std::string::npos) << part << "\n" << events[0];
      if (found != std::string::npos) at = found;
    }
    // Read back in the same zone, the calendar shows the line on its days.
    r.with_file("exported.ics", o.text);
    for (DayRecord day = make_day(2028, 1, 24); day.year == 2028 && day.month <= 3;
         day = next_day(day)) {
      r.at_time(make_day(day.year, day.month, day.day, 0, 0));
      EXPECT_EQ(r({"-m", "--calendar=exported.ics", "none.dat"}).text, r({"-m", "s.dat"}).text)
          << day.year << "-" << day.month << "-" << day.day;
    }
  }
}

}  // namespace
}  // namespace mekuri
