#include "driver/options.h"

#include <gtest/gtest.h>

namespace mekuri {
namespace {

struct options_case {
  const char* what;
  std::vector<std::string> args;
  run_options expected;
  std::string path;
  bool usage = false;
};

run_options with(void (*set)(run_options&)) {
  run_options o;
  set(o);
  return o;
}

TEST(CommandLine, SwitchesAndPaths) {
  const options_case cases[] = {
      {"upper-case letter", {"-M"}, with([](run_options& o) { o.no_more = flag::on; }), ""},
      {"slash switch", {"/m"}, with([](run_options& o) { o.no_more = flag::on; }), ""},
      {"only the second character counts",
       {"-mk"},
       with([](run_options& o) { o.no_more = flag::on; }),
       ""},
      {"lone dash, lone slash, unknown letter, bare --", {"-", "/", "-x", "--"}, {}, ""},
      {"-t alone means 3",
       {"-t"},
       with([](run_options& o) { o.timed_wait = flag::on, o.wait_seconds = 3; }),
       ""},
      {"-t0 means 3",
       {"-t0"},
       with([](run_options& o) { o.timed_wait = flag::on, o.wait_seconds = 3; }),
       ""},
      {"-tx means 3",
       {"-tx"},
       with([](run_options& o) { o.timed_wait = flag::on, o.wait_seconds = 3; }),
       ""},
      {"/T7",
       {"/T7"},
       with([](run_options& o) { o.timed_wait = flag::on, o.wait_seconds = 7; }),
       ""},
      {"-t5 then -t keeps 5",
       {"-t5", "-t"},
       with([](run_options& o) { o.timed_wait = flag::on, o.wait_seconds = 5; }),
       ""},
      {"-t with space and sign",
       {"-t -4"},
       with([](run_options& o) { o.timed_wait = flag::on, o.wait_seconds = -4; }),
       ""},
      {"-t clamped to 16 bits",
       {"-t99999999999"},
       with([](run_options& o) { o.timed_wait = flag::on, o.wait_seconds = 32767; }),
       ""},
      {"every flag",
       {"-k", "-c", "-j", "-n", "-y"},
       with([](run_options& o) {
         o.wait_key = o.no_calendar = o.no_important = o.no_color = o.quiet = flag::on;
       }),
       ""},
      {"last path wins", {"a.dat", "b.dat"}, {}, "b.dat"},
      {"empty argument empties the path", {"a.dat", ""}, {}, ""},
      {"absolute path is a path", {"/home/me/mekuri.dat"}, {}, "/home/me/mekuri.dat"},
      {"-? after other switches",
       {"-m", "-?", "-k"},
       with([](run_options& o) { o.no_more = flag::on; }),
       "",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    command_line cl = parse_command_line(c.args);
    EXPECT_EQ(cl.options.no_more, c.expected.no_more);
    EXPECT_EQ(cl.options.wait_key, c.expected.wait_key);
    EXPECT_EQ(cl.options.no_calendar, c.expected.no_calendar);
    EXPECT_EQ(cl.options.timed_wait, c.expected.timed_wait);
    EXPECT_EQ(cl.options.wait_seconds, c.expected.wait_seconds);
    EXPECT_EQ(cl.options.no_important, c.expected.no_important);
    EXPECT_EQ(cl.options.no_color, c.expected.no_color);
    EXPECT_EQ(cl.options.quiet, c.expected.quiet);
    EXPECT_EQ(cl.schedule_path, c.path);
    EXPECT_EQ(cl.show_usage, c.usage);
  }
}

TEST(CommandLine, DefaultPathReplacesTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/local/bin/mekuri", "/usr/local/bin/mekuri.dat"},
      {"x.exe", "x.dat"},
      {"/opt/v1.2/mekuri", "/opt/v1.2/mekuri.dat"},
      {"/home/me/.mekuri", "/home/me/.mekuri.dat"},
  };
  for (auto [program, expected] : cases) EXPECT_EQ(default_schedule_path(program), expected);
}

TEST(CommandLine, LongOptionsAndTheirErrors) {
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string error;  // empty: none
  } cases[] = {
      {"known ones", {"--check", "--holidays=fixed", "--at=2026-12-24T08:30"}, ""},
      {"a misspelt option is no longer passed over",
       {"--colour"},
       "「--colour」というオプションは知らないわ（--help で一覧が見られるわよ）。"},
      {"a near miss of a known one",
       {"--holiday=current"},
       "「--holiday=current」というオプションは知らないわ（--help で一覧が見られるわよ）。"},
      {"a bad value", {"--holidays=lunar"}, "--holidays には fixed か current を指定してね。"},
      {"the first error is the one told",
       {"--nope", "--at=x"},
       "「--nope」というオプションは知らないわ（--help で一覧が見られるわよ）。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse_command_line(c.args).error, c.error);
  }
  EXPECT_EQ(parse_command_line({}).holidays, holiday_source::current);
}

TEST(CommandLine, ConfigurationFolder) {
  struct {
    const char* xdg;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/x/config", "/home/me", "/x/config"},
      {"", "/home/me", "/home/me/.config"},
      {nullptr, "/home/me", "/home/me/.config"},
      {"relative/config", "/home/me", "/home/me/.config"},  // ignored, as XDG says
      {nullptr, nullptr, ""},
      {"relative", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(config_home(c.xdg, c.home), c.expected)
        << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
  }
}

}  // namespace
}  // namespace mekuri
