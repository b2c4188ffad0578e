#pragma once
// The command line: switches into one record, read once, and the schedule
// path (the last argument that is not a switch).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "almanac/place.h"
#include "civil/day.h"
#include "dates/holidays.h"

namespace mekuri {

// What the one-letter switches turn on or off, each named for what it does.
struct RunOptions {
  bool pause_pages = true;     // -m turns it off
  bool wait_key = false;       // -k
  bool show_calendar = true;   // -c turns it off
  bool timed_wait = false;     // -t
  int wait_seconds = 0;        // -t[sec]
  bool show_important = true;  // -j turns it off
  bool use_color = true;       // -n turns it off
  bool quiet = false;          // -y: nothing said when no entry is important
};

// --color=WHEN. Unset behaves as always, but gives way to NO_COLOR.
enum class ColorWhen { unset, always, never, automatic };

// A value of a long option and the name the command line and the
// configuration file write it by.
template <typename Value>
struct ValueName {
  std::string_view name;
  Value value;
};

// The values --color= and --holidays= take, in the order their messages
// list them.
inline constexpr ValueName<ColorWhen> color_names[] = {
    {"auto", ColorWhen::automatic}, {"always", ColorWhen::always}, {"never", ColorWhen::never}};
inline constexpr ValueName<HolidaySource> holiday_names[] = {{"current", HolidaySource::current},
                                                             {"fixed", HolidaySource::fixed}};

// The value of that name in the table; nothing for any other.
template <typename Value, std::size_t n>
constexpr std::optional<Value> value_named(const ValueName<Value> (&table)[n],
                                           std::string_view name) {
  for (const ValueName<Value>& v : table) {
    if (v.name == name) return v.value;
  }
  return std::nullopt;
}
constexpr std::optional<ColorWhen> color_when_named(std::string_view name) {
  return value_named(color_names, name);
}
constexpr std::optional<HolidaySource> holiday_source_named(std::string_view name) {
  return value_named(holiday_names, name);
}

// The table's names for a message, "a か b か c", each between `quote`s.
template <typename Value, std::size_t n>
std::string names_listed(const ValueName<Value> (&table)[n], std::string_view quote = {}) {
  std::string out;
  for (const ValueName<Value>& v : table) {
    if (!out.empty()) out += " か ";
    out.append(quote).append(v.name).append(quote);
  }
  return out;
}

// What a run shows: the digest, or one of the other forms of it.
enum class RunForm { digest, check, next, json, edit, export_ics, notify };

// The forms that scripts read: standard output holds data or nothing, every
// message goes to standard error, and the status says what happened, as
// grep's does.
constexpr bool is_machine_form(RunForm form) {
  return form == RunForm::next || form == RunForm::json || form == RunForm::export_ics;
}

struct CommandLine {
  RunOptions options;
  std::string schedule_path;  // empty: the default path
  bool show_usage = false;    // -? was given; nothing after it was read
  // Long options ("--name=value"), which the one-letter rules pass over.
  HolidaySource holidays = HolidaySource::current;
  RunForm form = RunForm::digest;  // --check, --next, --json, --edit, --export=ics, --notify
  // --calendar=PATH, in the order given: .ics files and calendar folders.
  std::vector<std::string> calendars;
  ColorWhen color = ColorWhen::unset;
  std::optional<DayRecord> at;    // --at=DATE: run as if the clock read this
  bool show_help = false;         // --help, at once like -?
  bool show_version = false;      // --version, at once
  bool holidays_given = false;    // --holidays= was given: the configuration's gives way
  bool show_almanac = false;      // --almanac
  std::optional<GeoPlace> place;  // --place=LAT,LON
  // A long option that is unknown or has a value it cannot take: the
  // message, without the program's name.
  std::string error;
  // Two forms asked for at once: no run could do both.
  bool forms_conflict = false;
};

// YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DD HH:MM; nothing for a date or a
// time that does not exist.
std::optional<DayRecord> parse_at(const std::string& text);

// LAT,LON in degrees, north and east positive; nothing for a place that is
// not on the Earth.
std::optional<GeoPlace> parse_place(const std::string& text);

CommandLine parse_command_line(const std::vector<std::string>& args);

// Whether an argument is a switch: it begins with '-' or '/', except that an
// absolute path (a '/' start with a further '/') is a path.
bool is_switch(const std::string& arg);

// The schedule beside the program: its file name's extension replaced by
// ".dat", or ".dat" appended when it has none.
std::string default_schedule_path(const std::string& program_path);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config when $HOME is one; a relative value of either is
// ignored (as the XDG Base Directory rules say), since it would name a place
// that moves with the current folder. "" when neither is there.
std::string config_home(const char* xdg_config_home, const char* home);

// The same file name in the user's configuration folder ("" without one):
// CONFIG_HOME/mekuri/NAME.dat.
std::string config_schedule_path(const std::string& program_path, const std::string& config_home);

}  // namespace mekuri
