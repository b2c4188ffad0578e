/*
 * Turns the argument list into one CommandLine record and works out where the schedule file is
 * looked for. parse_command_line takes the arguments in order: long ones go to read_long_option,
 * one-letter switches are handled in place, and anything else becomes the schedule path. Problems
 * are neither thrown nor printed; the first message stays in the record's error field and reading
 * goes on, so a later --help still counts. The path functions only build strings and never touch
 * the disk.
 */
#include "driver/options.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace mekuri {

namespace {

// "%*2c%d": skip two characters, then an optionally signed decimal after
// optional white space. Clamped to the 16-bit range the value lives in.
bool read_seconds(const std::string& arg, int& out) {
  std::size_t i = 2;
  while (i < arg.size() && (arg[i] == ' ' || (arg[i] >= '\t' && arg[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < arg.size() && (arg[i] == '+' || arg[i] == '-')) negative = arg[i++] == '-';
  // Without a digit `out` is left untouched, so "-t5" followed by a bare "-t" still waits 5
  // seconds.
  if (i >= arg.size() || arg[i] < '0' || arg[i] > '9') return false;
  long value = 0;
  for (; i < arg.size() && arg[i] >= '0' && arg[i] <= '9'; ++i) {
    // Capped at every digit, so a long run of them cannot overflow even a 32-bit long: the largest
    // intermediate is 1048576 * 10 + 9.
    value = std::min(value * 10 + (arg[i] - '0'), 1L << 20);
  }
  if (negative) value = -value;
  out =
      static_cast<int>(std::clamp(value, static_cast<long>(SHRT_MIN), static_cast<long>(SHRT_MAX)));
  return true;
}

}  // namespace

bool is_switch(const std::string& arg) {
  // An empty argument counts as a path; stored as one, it selects the default schedule.
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  // "/c" is a switch and "/home/a.dat" a path, but a file directly under the root, "/a.dat", reads
  // as a switch.
  return arg[0] == '/' && arg.find('/', 1) == std::string::npos;
}

namespace {

// One form a run: a form's option is a row here, and two rows together are
// refused.
constexpr std::pair<std::string_view, RunForm> form_options[] = {
    {"--check", RunForm::check},
    {"--next", RunForm::next},
    {"--json", RunForm::json},
    {"--edit", RunForm::edit},
    {"--export=ics", RunForm::export_ics},
    {"--notify", RunForm::notify},
};

constexpr std::string_view form_option(RunForm form) {
  for (const auto& [name, f] : form_options) {
    if (f == form) return name;
  }
  // The digest has no row, as no option asks for it.
  return "";
}

// Returns false for an argument that is no long option this program knows.
bool read_long_option(const std::string& arg, CommandLine& cl) {
  for (const auto& [name, form] : form_options) {
    if (arg != name) continue;
    // The same form twice is harmless. After "--json --next" the form stays json, and run() still
    // needs it to choose the exit status.
    if (cl.form != RunForm::digest && cl.form != form && !cl.forms_conflict) {
      cl.forms_conflict = true;
      if (cl.error.empty()) {
        cl.error = std::string(form_option(cl.form)) + " と " + std::string(name) +
                   " は一緒には使えないわ（どれか一つにしてね）。";
      }
    }
    if (!cl.forms_conflict) cl.form = form;
    return true;
  }
  const std::string color = "--color=";
  // rfind from position 0 can match only at the start, which makes it a prefix test.
  if (arg.rfind(color, 0) == 0) {
    if (const std::optional<ColorWhen> when = color_when_named(arg.substr(color.size()))) {
      cl.color = *when;
    } else if (cl.error.empty()) {
      cl.error = "--color には " + names_listed(color_names) + " を指定してね。";
    }
    return true;
  }
  if (arg == "--help") {
    cl.show_help = true;
    return true;
  }
  if (arg == "--version") {
    cl.show_version = true;
    return true;
  }
  const std::string at = "--at=";
  if (arg.rfind(at, 0) == 0) {
    cl.at = parse_at(arg.substr(at.size()));
    if (!cl.at && cl.error.empty()) {
      cl.error = "--at の日時「" + arg.substr(at.size()) +
                 "」が読めないわ（YYYY-MM-DD か YYYY-MM-DDTHH:MM で、ある日時を書いてね）。";
    }
    return true;
  }
  const std::string calendar = "--calendar=";
  if (arg.rfind(calendar, 0) == 0) {
    if (arg.size() == calendar.size()) {
      if (cl.error.empty())
        cl.error = "--calendar には .ics ファイルかカレンダーのフォルダを指定してね。";
    } else {
      cl.calendars.push_back(arg.substr(calendar.size()));
    }
    return true;
  }
  // "--export=ics" is a form, above; any other format is none.
  if (arg.rfind("--export=", 0) == 0) {
    if (cl.error.empty()) cl.error = "--export には ics を指定してね。";
    return true;
  }
  const std::string holidays = "--holidays=";
  if (arg.rfind(holidays, 0) == 0) {
    if (const std::optional<HolidaySource> source =
            holiday_source_named(arg.substr(holidays.size()))) {
      cl.holidays = *source;
      // Set only for a value that was understood.
      cl.holidays_given = true;
    } else if (cl.error.empty()) {
      cl.error = "--holidays には " + names_listed(holiday_names) + " を指定してね。";
    }
    return true;
  }
  if (arg == "--almanac") {
    cl.show_almanac = true;
    return true;
  }
  const std::string place = "--place=";
  if (arg.rfind(place, 0) == 0) {
    cl.place = parse_place(arg.substr(place.size()));
    if (!cl.place && cl.error.empty()) {
      cl.error = "--place には 緯度,経度 を度で書いてね（北と東が正、例: --place=43.06,141.35）。";
    }
    return true;
  }
  return false;
}

}  // namespace

std::optional<GeoPlace> parse_place(const std::string& text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  // strtod reads the C locale's numbers: the program never sets LC_NUMERIC.
  // (from_chars would bring the maths library into every run.)
  auto number = [](const std::string& digits) -> std::optional<double> {
    // Keeps out what strtod would otherwise take: leading white space, "inf", "nan", hexadecimal
    // and exponents. A second comma lands in the longitude text and is refused here too.
    if (digits.empty() || digits.find_first_not_of("+-.0123456789") != std::string::npos) {
      return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    // The character test lets "4.3.2" and "-" through; strtod stops early on both, so the end
    // pointer gives them away.
    if (end != digits.c_str() + digits.size()) return std::nullopt;
    return value;
  };
  const std::optional<double> lat = number(text.substr(0, comma));
  const std::optional<double> lon = number(text.substr(comma + 1));
  if (!lat || !lon) return std::nullopt;
  const GeoPlace p{*lat, *lon};
  if (!is_valid_place(p)) return std::nullopt;
  return p;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  RunOptions& o = cl.options;
  for (const std::string& arg : args) {
    // A bare "--" stays what it always was: a switch that does nothing.
    if (arg.size() > 2 && arg.rfind("--", 0) == 0) {
      if (!read_long_option(arg, cl) && cl.error.empty()) {
        cl.error = "「" + arg + "」というオプションは知らないわ（--help で一覧が見られるわよ）。";
      }
      // Checked after each long option: arguments behind --help or --version are not read, and
      // cannot add an error.
      if (cl.show_help || cl.show_version) return cl;
      continue;
    }
    if (!is_switch(arg)) {
      // Each path replaces the one before it, so the last wins.
      cl.schedule_path = arg;
      continue;
    }
    // A lone "-" or "/" has no letter to look at.
    if (arg.size() < 2) continue;
    char c = arg[1];
    // Capitals work as well: "-M" is "-m". Only this one letter counts, so "-mk" does not turn on
    // k.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    switch (c) {
      case 'm':
        o.pause_pages = false;
        break;
      case 'k':
        o.wait_key = true;
        break;
      case 'c':
        o.show_calendar = false;
        break;
      case 't':
        o.timed_wait = true;
        read_seconds(arg, o.wait_seconds);
        // Both "-t" and "-t0" end up as 3 seconds. A negative value is kept, and show_digest then
        // skips the sleep; it gets that far only when -k was given too.
        if (o.wait_seconds == 0) o.wait_seconds = 3;
        break;
      case 'j':
        o.show_important = false;
        break;
      case 'n':
        o.use_color = false;
        break;
      case 'y':
        o.quiet = true;
        break;
      case '?':
        cl.show_usage = true;
        return cl;
      default:
        break;
    }
  }
  return cl;
}

std::optional<DayRecord> parse_at(const std::string& text) {
  auto digits = [&](std::size_t from, std::size_t count, int& out) {
    // Bounds are tested here, so a short text fails instead of being read past its end.
    if (from + count > text.size()) return false;
    out = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y, m, d, hour = 0, minute = 0;
  // The size test must precede text[4] and text[7]; the first digits call checks its own range.
  if (!digits(0, 4, y) || text.size() < 10 || text[4] != '-' || !digits(5, 2, m) ||
      text[7] != '-' || !digits(8, 2, d)) {
    return std::nullopt;
  }
  if (text.size() != 10) {
    if (text.size() != 16 || (text[10] != 'T' && text[10] != ' ') || !digits(11, 2, hour) ||
        text[13] != ':' || !digits(14, 2, minute)) {
      return std::nullopt;
    }
  }
  // The month is checked first because month_length is asked about it. 2026-02-30 and 24:00 are
  // both refused.
  if (m < 1 || m > 12 || d < 1 || d > month_length(y, m) || hour > 23 || minute > 59) {
    return std::nullopt;
  }
  return make_day(y, m, d, hour, minute);
}

std::string config_home(const char* xdg_config_home, const char* home) {
  // An empty variable fails the '/' test as well, and HOME is tried next.
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/') return xdg_config_home;
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config";
  return {};
}

std::string config_schedule_path(const std::string& program_path, const std::string& config_home) {
  if (config_home.empty()) return {};
  std::string beside = default_schedule_path(program_path);
  // For /usr/bin/mekuri this gives CONFIG_HOME/mekuri/mekuri.dat. Without a slash, rfind's npos
  // plus 1 wraps to 0 and the whole name is kept.
  return config_home + "/mekuri/" + beside.substr(beside.rfind('/') + 1);
}

std::string default_schedule_path(const std::string& program_path) {
  std::size_t slash = program_path.rfind('/');
  std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  // The last dot may belong to a folder: in "/opt/v1.2/mekuri" it is at 7, before the name at 10,
  // so ".dat" is appended. "tool.exe" becomes "tool.dat".
  std::size_t dot = program_path.rfind('.');
  // A dot that starts the file name (".hidden") is no extension either.
  if (dot == std::string::npos || dot <= name_start) return program_path + ".dat";
  return program_path.substr(0, dot) + ".dat";
}

}  // namespace mekuri
