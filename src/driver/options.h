#pragma once
// The command line: switches into one record, read once, and the schedule
// path (the last argument that is not a switch).

#include <optional>
#include <string>
#include <vector>

#include "console/clock.h"
#include "dates/holidays.h"

namespace mekuri {

// A switch of the command line that is either given or not.
enum class flag : bool { off, on };

struct run_options {
  flag no_more = flag::off;       // -m
  flag wait_key = flag::off;      // -k
  flag no_calendar = flag::off;   // -c
  flag timed_wait = flag::off;    // -t
  int wait_seconds = 0;           // -t[sec]
  flag no_important = flag::off;  // -j
  flag no_color = flag::off;      // -n
  flag quiet = flag::off;         // -y
};

// --color=WHEN. Unset behaves as always, but gives way to NO_COLOR.
enum class color_when { unset, always, never, automatic };

// What a run shows: the digest, or one of the other forms of it.
enum class run_form { digest, check, next, json, edit };

struct command_line {
  run_options options;
  std::string schedule_path;  // empty: the default path
  bool show_usage = false;    // -? was given; nothing after it was read
  // Long options ("--name=value"), which the one-letter rules pass over.
  holiday_source holidays = holiday_source::current;
  run_form form = run_form::digest;  // --check, --next, --json, --edit
  color_when color = color_when::unset;
  std::optional<day_record> at;  // --at=DATE: run as if the clock read this
  bool show_help = false;        // --help, at once like -?
  bool show_version = false;     // --version, at once
  // A long option that is unknown or has a value it cannot take: the
  // message, without the program's name.
  std::string error;
};

// YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DD HH:MM; nothing for a date or a
// time that does not exist.
std::optional<day_record> parse_at(const std::string& text);

command_line parse_command_line(const std::vector<std::string>& args);

// Whether an argument is a switch: it begins with '-' or '/', except that an
// absolute path (a '/' start with a further '/') is a path.
bool is_switch(const std::string& arg);

// The schedule beside the program: its file name's extension replaced by
// ".dat", or ".dat" appended when it has none.
std::string default_schedule_path(const std::string& program_path);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path (a relative one is ignored, as the XDG Base Directory rules say), else
// $HOME/.config; "" when neither is there.
std::string config_home(const char* xdg_config_home, const char* home);

// The same file name in the user's configuration folder ("" without one):
// CONFIG_HOME/mekuri/NAME.dat.
std::string config_schedule_path(const std::string& program_path, const std::string& config_home);

}  // namespace mekuri
