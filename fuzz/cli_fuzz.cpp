// The command line: one run of the program per input, its arguments the
// input's lines after the first byte (--at, --place, --almanac,
// --holidays, --color, --calendar, every form and switch), over a small
// schedule file, a calendar and, when the first byte says so, a
// configuration file that names the calendar. The first byte also chooses
// the day, the output mode and the output encoding.

#include <cstdint>
#include <string>
#include <vector>

#include "console/files.h"
#include "driver/options.h"
#include "driver/run.h"
#include "support.h"

using namespace mekuri;
using namespace mekuri::fuzzing;

namespace {

constexpr std::string_view schedule =
    "#12/25@18:00-21:00,忘年会\n#**/25,給料日\n#fri#L@17:00,月末の締め\nsun,ゴミ出しはお休み\n"
    "mon,燃えるゴミ\nsat@23:00-02:00,夜勤\n**/20@19:00,映画の日\n2026/12/21@10:00-11:30,歯医者\n";

constexpr std::string_view calendar =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//fuzz//EN\r\nBEGIN:VEVENT\r\nUID:a@fuzz\r\n"
    "DTSTART:20261220T090000Z\r\nDTEND:20261220T100000Z\r\nRRULE:FREQ=DAILY\r\n"
    "SUMMARY:朝会\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:b@fuzz\r\nDTSTART;VALUE=DATE:20261231\r\n"
    "DTEND;VALUE=DATE:20270102\r\nSUMMARY:休み\r\nPRIORITY:1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

constexpr std::string_view config =
    "# 毎回の設定\nalmanac = true\nplace = [35.68, 139.77]\nholidays = \"law\"\n"
    "color = \"auto\"\ncalendars = [\"~/cal.ics\"]\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Input in(data, size);
  const unsigned choice = in.byte();
  const DayRecord day = fuzz_day(choice % 4);
  const OutputMode mode = choice & 4 ? OutputMode::terminal : OutputMode::stream;
  const Encoding encoding = choice & 8 ? Encoding::cp932 : Encoding::utf8;

  std::vector<std::string> args;
  std::string arg;
  for (char c : in.rest()) {
    if (c == '\n') {
      args.push_back(std::move(arg));
      arg.clear();
      if (args.size() == 16) break;
    } else {
      arg += c;
    }
  }
  if (!arg.empty() && args.size() < 16) args.push_back(std::move(arg));

  const std::string program = "/opt/mekuri/bin/mekuri";
  MemoryFiles files;
  files.add("schedule.dat", std::string(schedule));
  files.add(default_schedule_path(program), std::string(schedule));
  files.add("cal.ics", std::string(calendar));
  files.add("/home/chiyono/cal.ics", std::string(calendar));
  files.add_folder("cals");
  files.add("cals/a.ics", std::string(calendar));
  if (choice & 16) files.add("/home/chiyono/.config/mekuri/config.toml", std::string(config));

  NullSink sink;
  ScriptedKeys keys;
  keys.keys = {'k', ' ', '\r'};
  Console console(sink, keys, mode, encoding);
  Console errors(sink, keys, OutputMode::stream, encoding);
  At clock = choice & 32 ? london_at(day) : At(day);
  RunEnvironment env;
  env.code = &fuzz_code();
  env.program_path = [&] { return program; };
  env.config_home = "/home/chiyono/.config";
  env.home = "/home/chiyono";
  env.term = choice & 64 ? "xterm-256color" : "dumb";
  env.no_color_env = choice & 128;
  env.run_editor = [](const std::string&) { return 0; };
  env.output_error = [] { return std::string("fuzz"); };
  run(args, env, files, console, errors, clock);
  console.flush();
  errors.flush();
  return 0;
}
