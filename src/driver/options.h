#pragma once
// The command line: switches into one record, read once, and the schedule
// path (the last argument that is not a switch).

#include <optional>
#include <string>
#include <vector>

#include "dates/day.h"
#include "dates/holidays.h"

namespace mekuri {

struct run_options {
  int no_more = 0;       // -m
  int wait_key = 0;      // -k
  int no_calendar = 0;   // -c
  int timed_wait = 0;    // -t
  int wait_seconds = 0;  // -t[sec]
  int no_important = 0;  // -j
  int no_color = 0;      // -n
  int quiet = 0;         // -y
};

struct command_line {
  run_options options;
  std::string schedule_path;  // empty: the default path
  bool show_usage = false;    // -? was given; nothing after it was read
  // Long options ("--name=value"), which the one-letter rules pass over.
  holiday_source holidays = holiday_source::fixed;
  bool check = false;            // --check: diagnose the file, show nothing else
  std::optional<day_record> at;  // --at=DATE: run as if the clock read this
  bool show_help = false;        // --help, at once like -?
  bool show_version = false;     // --version, at once
  std::string error;             // a long option with a value it cannot take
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

// The same file name in the user's configuration folder ("" without one):
// CONFIG_HOME/mekuri/NAME.dat.
std::string config_schedule_path(const std::string& program_path, const std::string& config_home);

}  // namespace mekuri
