#pragma once
// The configuration file: the long options a user wants on every run, read
// from CONFIG_HOME/mekuri/config.toml. A key that cannot be used is told and
// left out; the rest of the file still counts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dates/holidays.h"
#include "driver/options.h"

namespace mekuri {

class CodeLoader;

class FileSystem;

struct ConfigFile {
  std::optional<bool> almanac;
  std::optional<GeoPlace> place;
  std::optional<HolidaySource> holidays;
  std::optional<ColorWhen> color;
  // The calendar files to read, "~/" already made the home folder.
  std::vector<std::string> calendars;
  // --notify: the minutes before each entry (none: the default), and the
  // program run for a reminder when there is no session bus (none: the
  // line goes to standard output).
  std::vector<int> notify_before;
  std::vector<std::string> notify_command;
  // One line each, "config.toml:LINE: why", without the program's name.
  std::vector<std::string> problems;
};

// Reads the file's text; `home` replaces a leading "~/" in a calendar's path.
ConfigFile parse_config(std::string_view text, const std::string& home);

// CONFIG_HOME/mekuri/config.toml ("" without a configuration folder).
std::string config_file_path(const std::string& config_home);

// The file at that path, read with the parser of its module (loaded through
// `code` only when there is a file); an empty record when there is none, a
// problem told when it is there but cannot be read or parsed.
ConfigFile read_config(FileSystem& files, const std::string& config_home, const std::string& home,
                       CodeLoader* code);

// The file's values where the command line gave none.
void apply_config(const ConfigFile& config, CommandLine& cl);

}  // namespace mekuri
