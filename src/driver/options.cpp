#include "driver/options.h"

#include <algorithm>
#include <climits>

namespace mekuri {

namespace {

// "%*2c%d": skip two characters, then an optionally signed decimal after
// optional white space. Clamped to the 16-bit range the value lives in.
bool read_seconds(const std::string& arg, int& out) {
  std::size_t i = 2;
  while (i < arg.size() && (arg[i] == ' ' || (arg[i] >= '\t' && arg[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < arg.size() && (arg[i] == '+' || arg[i] == '-')) negative = arg[i++] == '-';
  if (i >= arg.size() || arg[i] < '0' || arg[i] > '9') return false;
  long value = 0;
  for (; i < arg.size() && arg[i] >= '0' && arg[i] <= '9'; ++i) {
    value = std::min(value * 10 + (arg[i] - '0'), 1L << 20);
  }
  if (negative) value = -value;
  out =
      static_cast<int>(std::clamp(value, static_cast<long>(SHRT_MIN), static_cast<long>(SHRT_MAX)));
  return true;
}

}  // namespace

bool is_switch(const std::string& arg) {
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  return arg[0] == '/' && arg.find('/', 1) == std::string::npos;
}

namespace {

// Returns false for an argument that is no long option this program knows;
// the one-letter rules then pass over it like any unknown switch.
bool read_long_option(const std::string& arg, command_line& cl) {
  const std::string holidays = "--holidays=";
  if (arg.rfind(holidays, 0) == 0) {
    std::string value = arg.substr(holidays.size());
    if (value == "current") {
      cl.holidays = holiday_source::current;
    } else if (value == "fixed") {
      cl.holidays = holiday_source::fixed;
    } else if (cl.error.empty()) {
      cl.error = "--holidays には fixed か current を指定してね。\n";
    }
    return true;
  }
  return false;
}

}  // namespace

command_line parse_command_line(const std::vector<std::string>& args) {
  command_line cl;
  run_options& o = cl.options;
  for (const std::string& arg : args) {
    if (arg.rfind("--", 0) == 0 && read_long_option(arg, cl)) continue;
    if (!is_switch(arg)) {
      cl.schedule_path = arg;
      continue;
    }
    if (arg.size() < 2) continue;
    char c = arg[1];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    switch (c) {
      case 'm':
        o.no_more = 1;
        break;
      case 'k':
        o.wait_key = 1;
        break;
      case 'c':
        o.no_calendar = 1;
        break;
      case 't':
        o.timed_wait = 1;
        read_seconds(arg, o.wait_seconds);
        if (o.wait_seconds == 0) o.wait_seconds = 3;
        break;
      case 'j':
        o.no_important = 1;
        break;
      case 'n':
        o.no_color = 1;
        break;
      case 'y':
        o.quiet = 1;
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

std::string default_schedule_path(const std::string& program_path) {
  std::size_t slash = program_path.rfind('/');
  std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = program_path.rfind('.');
  // A dot that starts the file name (".hidden") is no extension either.
  if (dot == std::string::npos || dot <= name_start) return program_path + ".dat";
  return program_path.substr(0, dot) + ".dat";
}

}  // namespace mekuri
