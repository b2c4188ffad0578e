/*
 * Runs argument lists through parse_command_line and checks the options, schedule path, usage flag
 * and error text that result. The short switches are compared field by field against a default
 * RunOptions with a few changes; the long options mainly by their error. Two smaller functions are
 * tested as well: one derives the schedule path from the program's name, the other finds the
 * configuration folder from two environment values.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

namespace mekuri {
namespace {

// One command line and what it should give. The cases fill the fields by position, so their order
// matters; usage comes last and has a default, which lets nearly all cases leave it out.
struct OptionsCase {
  const char* what;
  std::vector<std::string> args;
  RunOptions expected;
  std::string path;
  bool usage = false;
};

// Starts from the defaults and applies one change, so a case names only what differs from them.
// The parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
RunOptions with(void (*set)(RunOptions&)) {
  RunOptions o;
  set(o);
  return o;
}

// Switches begin with a dash or a slash, in either letter case, yet /home/me/mekuri.dat still
// counts as a path. A -t without a usable number waits 3 seconds, unless an earlier one set the
// time: -t5 followed by -t keeps 5. Its number may have a space and a sign before it, and a huge
// one is held at 32767. Reading ends at -?, so the -k after it has no effect while the -m before
// it counts.
TEST(CommandLine, SwitchesAndPaths) {
  const OptionsCase cases[] = {
      {"upper-case letter", {"-M"}, with([](RunOptions& o) { o.pause_pages = false; }), ""},
      {"slash switch", {"/m"}, with([](RunOptions& o) { o.pause_pages = false; }), ""},
      {"only the second character counts",
       {"-mk"},
       with([](RunOptions& o) { o.pause_pages = false; }),
       ""},
      {"lone dash, lone slash, unknown letter, bare --", {"-", "/", "-x", "--"}, {}, ""},
      {"-t alone means 3",
       {"-t"},
       with([](RunOptions& o) { o.timed_wait = true, o.wait_seconds = 3; }),
       ""},
      {"-t0 means 3",
       {"-t0"},
       with([](RunOptions& o) { o.timed_wait = true, o.wait_seconds = 3; }),
       ""},
      {"-tx means 3",
       {"-tx"},
       with([](RunOptions& o) { o.timed_wait = true, o.wait_seconds = 3; }),
       ""},
      {"/T7", {"/T7"}, with([](RunOptions& o) { o.timed_wait = true, o.wait_seconds = 7; }), ""},
      {"-t5 then -t keeps 5",
       {"-t5", "-t"},
       with([](RunOptions& o) { o.timed_wait = true, o.wait_seconds = 5; }),
       ""},
      {"-t with space and sign",
       {"-t -4"},
       with([](RunOptions& o) { o.timed_wait = true, o.wait_seconds = -4; }),
       ""},
      {"-t clamped to 16 bits",
       {"-t99999999999"},
       with([](RunOptions& o) { o.timed_wait = true, o.wait_seconds = 32767; }),
       ""},
      {"every flag",
       {"-k", "-c", "-j", "-n", "-y"},
       with([](RunOptions& o) {
         // These two start out false and are switched on; the three on the next line start out
         // true and are switched off.
         o.wait_key = o.quiet = true;
         o.show_calendar = o.show_important = o.use_color = false;
       }),
       ""},
      {"last path wins", {"a.dat", "b.dat"}, {}, "b.dat"},
      {"empty argument empties the path", {"a.dat", ""}, {}, ""},
      {"absolute path is a path", {"/home/me/mekuri.dat"}, {}, "/home/me/mekuri.dat"},
      {"-? after other switches",
       {"-m", "-?", "-k"},
       with([](RunOptions& o) { o.pause_pages = false; }),
       "",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandLine cl = parse_command_line(c.args);
    // Fields are compared one at a time so that a failure names the one that is wrong. A field
    // added to RunOptions is not checked until it gets a line here.
    EXPECT_EQ(cl.options.pause_pages, c.expected.pause_pages);
    EXPECT_EQ(cl.options.wait_key, c.expected.wait_key);
    EXPECT_EQ(cl.options.show_calendar, c.expected.show_calendar);
    EXPECT_EQ(cl.options.timed_wait, c.expected.timed_wait);
    EXPECT_EQ(cl.options.wait_seconds, c.expected.wait_seconds);
    EXPECT_EQ(cl.options.show_important, c.expected.show_important);
    EXPECT_EQ(cl.options.use_color, c.expected.use_color);
    EXPECT_EQ(cl.options.quiet, c.expected.quiet);
    EXPECT_EQ(cl.schedule_path, c.path);
    EXPECT_EQ(cl.show_usage, c.usage);
  }
}

// Only a dot inside the last part of the path starts an extension. The dot in /opt/v1.2 belongs to
// a folder and the one in .mekuri begins the name, so in both cases .dat is added at the end and
// nothing is cut off.
TEST(CommandLine, DefaultPathReplacesTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/local/bin/mekuri", "/usr/local/bin/mekuri.dat"},
      {"x.exe", "x.dat"},
      {"/opt/v1.2/mekuri", "/opt/v1.2/mekuri.dat"},
      {"/home/me/.mekuri", "/home/me/.mekuri.dat"},
  };
  for (auto [program, expected] : cases) EXPECT_EQ(default_schedule_path(program), expected);
}

// Long options must match in full: --holiday=current is refused although it is one letter short of
// a known one. Just one error is kept, the first, so the bad --at after --nope goes untold.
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
      {"a bad value", {"--holidays=lunar"}, "--holidays には current か fixed を指定してね。"},
      {"a place", {"--almanac", "--place=-33.87,151.21"}, ""},
      {"a place off the Earth",
       {"--place=91,0"},
       "--place には 緯度,経度 を度で書いてね（北と東が正、例: --place=43.06,141.35）。"},
      {"a place without its longitude",
       {"--place=35.6"},
       "--place には 緯度,経度 を度で書いてね（北と東が正、例: --place=43.06,141.35）。"},
      {"the first error is the one told",
       {"--nope", "--at=x"},
       "「--nope」というオプションは知らないわ（--help で一覧が見られるわよ）。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse_command_line(c.args).error, c.error);
  }
  EXPECT_EQ(parse_command_line({}).holidays, HolidaySource::current);
  const CommandLine placed = parse_command_line({"--place=-33.87,151.21"});
  // A negative latitude lies south of the equator; the minus sign must survive the split at the
  // comma.
  EXPECT_DOUBLE_EQ(placed.place->latitude, -33.87);
  EXPECT_DOUBLE_EQ(placed.place->longitude, 151.21);
}

// A null pointer stands for a variable that is not set. The first value is used only if it is an
// absolute path; otherwise .config under an absolute home is taken. If neither will do, the result
// is empty, which read_config accepts without a problem.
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
      {nullptr, "relhome", ""},  // a relative HOME too: it would move with the folder
      {"relative", "relhome", ""},
  };
  for (const auto& c : cases) {
    // The dash marks an unset variable in the failure message, to tell it from an empty one.
    EXPECT_EQ(config_home(c.xdg, c.home), c.expected)
        << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
  }
}

}  // namespace
}  // namespace mekuri
