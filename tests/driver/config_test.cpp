/*
 * Feeds configuration texts to the parser and checks the settings and the problems that come back.
 * A problem is a finished message for the user, so the tests compare its wording and line number.
 * Later tests go through read_config with files held in memory, to cover missing, unreadable and
 * oversized files, and then through apply_config, which merges the settings into a parsed command
 * line.
 */
#include "driver/config.h"

#include <gtest/gtest.h>

#include "console/files.h"
#include "support.h"

namespace mekuri {
namespace {

// Only a leading ~/ is replaced by the home folder: ~/cal/work.ics becomes /home/me/cal/work.ics,
// while ~user/x.ics stays as written. A coordinate may be a whole number, like the 141 here, as
// well as a decimal one.
TEST(Config, EachKeyAndItsValue) {
  const ConfigFile c = parse_config(
      "# every day\n"
      "almanac = true\n"
      "place = [43.06, 141]\n"
      "holidays = \"fixed\"\n"
      "color = \"auto\"\n"
      "calendars = [\"~/cal/work.ics\", \"/srv/team.ics\", \"~user/x.ics\"]\n",
      "/home/me");
  EXPECT_TRUE(c.problems.empty());
  EXPECT_EQ(c.almanac, true);
  // The place has to exist before the two lines below look inside it.
  ASSERT_TRUE(c.place);
  EXPECT_DOUBLE_EQ(c.place->latitude, 43.06);
  EXPECT_DOUBLE_EQ(c.place->longitude, 141);
  EXPECT_EQ(c.holidays, HolidaySource::fixed);
  EXPECT_EQ(c.color, ColorWhen::automatic);
  EXPECT_EQ(c.calendars,
            (std::vector<std::string>{"/home/me/cal/work.ics", "/srv/team.ics", "~user/x.ics"}));
}

TEST(Config, AKeyThatCannotBeUsedIsToldAndLeftOut) {
  struct {
    const char* what;
    std::string text;
    std::string problem;
  } cases[] = {
      {"a string for a switch", "almanac = \"yes\"\n",
       "config.toml:1: almanac には true か false を書いてね。この行は使わないわ。"},
      {"a place off the Earth", "\n\nplace = [95, 10]\n",
       "config.toml:3: place には [緯度, 経度]（度で、北と東が正） "
       "を書いてね。この行は使わないわ。"},
      {"a place of one number", "place = [35]\n",
       "config.toml:1: place には [緯度, 経度]（度で、北と東が正） "
       "を書いてね。この行は使わないわ。"},
      {"an unknown holiday source", "holidays = \"lunar\"\n",
       "config.toml:1: holidays には \"current\" か \"fixed\" を書いてね。この行は使わないわ。"},
      {"colour as a switch", "color = true\n",
       "config.toml:1: color には \"auto\" か \"always\" か \"never\" "
       "を書いてね。この行は使わないわ。"},
      {"a calendar that is no text", "calendars = [\"a.ics\", 3]\n",
       "config.toml:1: calendars には ファイルの名前の並び（[\"~/a.ics\", ...]） "
       "を書いてね。この行は使わないわ。"},
      {"a calendar without a name", "calendars = [\"\"]\n",
       "config.toml:1: calendars には ファイルの名前の並び（[\"~/a.ics\", ...]） "
       "を書いてね。この行は使わないわ。"},
      {"an unknown key", "almanac = true\ncolour = \"never\"\n",
       "config.toml:2: 「colour」という設定は知らないわ。使わないわよ。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ConfigFile config = parse_config(c.text, "/home/me");
    ASSERT_EQ(config.problems.size(), 1u);
    EXPECT_EQ(config.problems[0], c.problem);
  }
  // The other keys still count.
  EXPECT_EQ(parse_config("almanac = true\ncolour = 1\n", "").almanac, true);
}

TEST(Config, AFileThatIsNoTomlGivesItsLineAndNothingElse) {
  const ConfigFile c = parse_config("almanac = true\ncolor = never\n", "");
  ASSERT_EQ(c.problems.size(), 1u);
  // Only the start of the message is compared, which leaves the reason after the bracket free to
  // change with the TOML library's wording.
  EXPECT_EQ(c.problems[0].rfind("config.toml:2: TOML として読めないから、使わないわ（", 0), 0u)
      << c.problems[0];
  // The first line was good, yet nothing of it is kept: a syntax error drops the whole file,
  // unlike a bad value, which costs only its own key.
  EXPECT_FALSE(c.almanac);
}

// Texts that lead the TOML library astray (code it marks unreachable, an
// assertion of its own, bytes that are no UTF-8) are told at their line
// before it is asked; what TOML allows around them still reads.
TEST(Config, WhatWouldLeadTheParserAstrayIsToldAtItsLine) {
  // The common middle of every syntax message. It also serves below as the mark by which such a
  // problem is recognised.
  const std::string no_toml = "TOML として読めないから、使わないわ（";
  struct {
    const char* text;
    std::string problem;  // empty: no such problem
  } cases[] = {
      {"あ = 1\n", "config.toml:1: " + no_toml + "saw 'あ' outside a string）。"},
      {"almanac = true\n\xc3\xa9 = 1\n",
       "config.toml:2: " + no_toml + "saw 'é' outside a string）。"},
      {"a = 1 \xe3\x80\x80\n",
       "config.toml:1: " + no_toml + "saw '\xe3\x80\x80' outside a string）。"},
      {"a = 12あ\n", "config.toml:1: " + no_toml + "saw 'あ' outside a string）。"},
      {"a=1979-05-27Tx:0\n",
       "config.toml:1: " + no_toml + "expected an hour after 'T', saw 'x'）。"},
      {"\na = [1979-05-27t:00]\n",
       "config.toml:2: " + no_toml + "expected an hour after 't', saw ':'）。"},
      // The library's own problem where it goes no astray.
      {"a = 1979-05-27T\n", "config.toml:1: " + no_toml +
                                "Error while parsing value: could not determine value type）。"},
      {"# ok\nalmanac = true\n\xe3\x81 = 1\n",
       "config.toml:3: " + no_toml + "Encountered invalid utf-8 sequence）。"},
      {"a = \"\xed\xa0\x80\"\n",
       "config.toml:1: " + no_toml + "Encountered invalid utf-8 sequence）。"},
      {"a = \"\"\"x\\\n  \xc3\xa9\"\"\"\n",
       "config.toml:2: " + no_toml + "saw 'é' after a line-ending backslash）。"},
      {"a = \"\"\"\\\xc3\xa9\"\"\"\n",
       "config.toml:1: " + no_toml + "saw 'é' after a backslash）。"},
      {"[(]]\n", "config.toml:1: " + no_toml + "expected a key after '[', saw '('）。"},
      {"almanac = true\n[[ {x]]\n",
       "config.toml:2: " + no_toml + "expected a key after '[', saw '{'）。"},
      {"x = [[{a = 1}], [\n}]]\n", "config.toml:2: " + no_toml + "expected a value, saw '}'）。"},
      {"p = 1979-05-27 0,7\n",
       "config.toml:1: " + no_toml + "expected a time after the date, saw ','）。"},
      {"a=1979-0\"-77 0\xc9\xbf\n", "config.toml:1: " + no_toml + "saw '\"' in a value）。"},
      {"2=[[}]]\n", "config.toml:1: " + no_toml + "expected a value, saw '}'）。"},
      {"p = 1979-05-27 07:32:00\n", ""},
      // A bracket in a value is no table's header.
      {"place = [\n[1, 2], 3]\n",
       "config.toml:1: place には [緯度, 経度]（度で、北と東が正） "
       "を書いてね。この行は使わないわ。"},
      // A multi-line string may end in two of its quotes more than three.
      {"a = \"\"\"x\"\"\"\"\"\xc3\xa9\n",
       "config.toml:1: " + no_toml + "saw 'é' outside a string）。"},
      // Outside ASCII where TOML allows it: strings, comments, a leading
      // byte order mark; a date-time written out.
      {"\xef\xbb\xbf# 設定 é\nalmanac = true # 暦\ncalendars = [\"~/予定.ics\", '~/é\\']\n"
       "x = \"\"\"\n  あ\\\"\"\"\"\ny = '''é\n'''\nz = 1979-05-27T07:32:00Z\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ConfigFile config = parse_config(c.text, "/home/me");
    // A text that is valid TOML may still hold keys the program does not know, such as p or x, and
    // these give problems of their own. So the list need not be empty; it must only lack syntax
    // problems.
    if (c.problem.empty()) {
      for (const std::string& problem : config.problems) {
        EXPECT_EQ(problem.find(no_toml), std::string::npos) << problem;
      }
    } else {
      ASSERT_EQ(config.problems.size(), 1u);
      EXPECT_EQ(config.problems[0], c.problem);
    }
  }
}

TEST(Config, ReadFromTheConfigurationFolder) {
  MemoryFiles files;
  // A configuration file that does not exist is the normal case and is passed over in silence.
  EXPECT_TRUE(
      read_config(files, "/home/me/.config", "/home/me", &testing::test_code()).problems.empty());
  // With neither a configuration folder nor a home folder there is nothing to look for, and that
  // is no problem either.
  EXPECT_TRUE(read_config(files, "", "", &testing::test_code()).problems.empty());
  files.add("/home/me/.config/mekuri/config.toml", "color = \"never\"\n");
  EXPECT_EQ(read_config(files, "/home/me/.config", "/home/me", &testing::test_code()).color,
            ColorWhen::never);
  // The file added above is still there, but its entry in unreadable makes reading fail with this
  // error. Such a failure is told with the full path and the system's own message, as there is no
  // line to point to.
  files.unreadable["/home/me/.config/mekuri/config.toml"] = EACCES;
  const ConfigFile unread =
      read_config(files, "/home/me/.config", "/home/me", &testing::test_code());
  ASSERT_EQ(unread.problems.size(), 1u);
  EXPECT_EQ(unread.problems[0], "/home/me/.config/mekuri/config.toml: Permission denied");
  // A file where the program's folder should be is a mistake to tell (the
  // system answers the open so).
  MemoryFiles misplaced;
  // ENOTDIR must not be treated like a file that is missing, or the user would never learn why the
  // settings have no effect.
  misplaced.unreadable["/home/me/.config/mekuri/config.toml"] = ENOTDIR;
  EXPECT_EQ(read_config(misplaced, "/home/me/.config", "/home/me", &testing::test_code()).problems,
            std::vector<std::string>{"/home/me/.config/mekuri/config.toml: Not a directory"});
}

TEST(Config, AFileOverAMebibyteIsRefusedWhole) {
  const std::string path = "/home/me/.config/mekuri/config.toml";
  // The head ends in a comment sign, so the filler after it is one long comment. The text stays
  // valid TOML at any length, and size alone decides the outcome.
  const std::string head = "color = \"never\"\n#";
  // The limit itself is still allowed: 1048576 bytes are read, 1048577 are refused.
  struct {
    std::size_t size;
    bool read;
  } cases[] = {{1u << 20, true}, {(1u << 20) + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    MemoryFiles files;
    files.add(path, head + std::string(c.size - head.size(), 'x'));
    const ConfigFile config =
        read_config(files, "/home/me/.config", "/home/me", &testing::test_code());
    // The colour stands at the very start of the file, so its absence shows that an oversized file
    // is dropped entirely and not read up to the limit.
    EXPECT_EQ(config.color.has_value(), c.read);
    EXPECT_EQ(config.problems,
              c.read ? std::vector<std::string>{}
                     : std::vector<std::string>{
                           path + ": 設定ファイルにしては大きすぎるから、使わないわ。"});
  }
}

TEST(Config, TheCommandLineWins) {
  const ConfigFile config = parse_config(
      "almanac = true\nplace = [43, 141]\nholidays = \"fixed\"\ncolor = \"never\"\n", "");
  // With no arguments nothing is set on the command line, so every value must come from the file.
  CommandLine plain = parse_command_line({});
  apply_config(config, plain);
  EXPECT_TRUE(plain.show_almanac);
  EXPECT_DOUBLE_EQ(plain.place->latitude, 43);
  EXPECT_EQ(plain.holidays, HolidaySource::fixed);
  EXPECT_EQ(plain.color, ColorWhen::never);

  CommandLine given =
      parse_command_line({"--place=26.2,127.7", "--holidays=current", "--color=always"});
  apply_config(config, given);
  EXPECT_DOUBLE_EQ(given.place->latitude, 26.2);
  // current is also the default when the option is not given, so comparing values would not be
  // enough: the merge has to know that the option was written, or the file's fixed would win here.
  EXPECT_EQ(given.holidays, HolidaySource::current);
  EXPECT_EQ(given.color, ColorWhen::always);

  CommandLine almanac = parse_command_line({"--almanac"});
  // A false in the file does not switch off what the command line asked for.
  apply_config(parse_config("almanac = false\n", ""), almanac);
  EXPECT_TRUE(almanac.show_almanac);
}

}  // namespace
}  // namespace mekuri
