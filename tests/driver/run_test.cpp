#include "driver/run.h"

#include <gtest/gtest.h>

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
    run_environment env;
    env.program_path = "/nonexistent/dir/mekuri";
    FixedClock clock(make_day(2026, 12, 20, 10, 20), 12345);
    status = run(args, env, screen.console, clock);
    text = screen.text();
  }
  FakeScreen screen;
  int status = 0;
  std::string text;
};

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
