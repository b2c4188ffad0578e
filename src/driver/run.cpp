#include "driver/run.h"

#include <cerrno>
#include <cstring>

#include "console/pager.h"
#include "console/text.h"
#include "dates/calendar.h"
#include "dates/header.h"
#include "driver/options.h"
#include "lists/lists.h"
#include "saying/saying.h"
#include "schedule/check.h"
#include "schedule/reader.h"

namespace mekuri {

void print_usage(Console& console) {
  console.print(format("千代乃ちゃんの予定表 version %.*s  by RZ\n\n",
                       static_cast<int>(version_text.size()), version_text.data()));
  console.print(
      "usage  : mekuri [option] [directory]\n"
      "option : -c      カレンダーを表示しない。\n"
      "         -j      重要な予定を表示しない。\n"
      "         -k      最後のキー入力を待つ。\n"
      "         -m      more機能を使わない。\n"
      "         -n      カラーを使わない。\n"
      "         -t[sec] sec秒待った後、終了。\n"
      "         -y      重要な予定がないとき余計な表示をしない。\n"
      "         -?      この表示\n\n");
}

void print_help(Console& console) {
  print_usage(console);
  console.print(
      "long options:\n"
      "  --check             予定ファイルの書き間違いを調べる。\n"
      "  --at=DATE           DATE (YYYY-MM-DD か YYYY-MM-DDTHH:MM) の時刻として表示する。\n"
      "  --holidays=current  祝日をその年の法律どおりに表示する（既定）。\n"
      "  --holidays=fixed    祝日を昔の十五日の表で表示する。\n"
      "  --help              この表示\n"
      "  --version           版数を表示する。\n"
      "\n"
      "予定ファイル: 一行に一件、「日付欄,内容」。日付欄の前に # で重要な予定。\n"
      "  sun                    毎週日曜日 (sun mon tue wed thu fri sat)\n"
      "  sun@09:00              毎週日曜日の 9:00\n"
      "  sun@09:00-10:00        毎週日曜日の 9:00〜10:00\n"
      "  wed#2                  毎月第2水曜日 (#1〜#5、#L で最終週)\n"
      "  wed#2@09:00            毎月第2水曜日の 9:00\n"
      "  wed#2@09:00-10:00      毎月第2水曜日の 9:00〜10:00\n"
      "  12/31                  毎年12月31日 (月を ** にすると毎月)\n"
      "  12/31@09:00            毎年12月31日の 9:00\n"
      "  12/31@09:00-10:00      毎年12月31日の 9:00〜10:00\n"
      "  2026/12/31             その日だけ\n"
      "  2026/12/31@09:00       その日の 9:00\n"
      "  2026/12/31@09:00-10:00 その日の 9:00〜10:00\n");
}

namespace {

constexpr std::string_view not_found = "ファイルが見つからないわよっ。ﾌﾟﾝﾌﾟﾝ\n";

void tell(Console& errors, std::string_view message) {
  errors.print("mekuri: ");
  errors.print(message);
  errors.print("\n");
}

// The path given, or the file beside the program, or the one in the user's
// configuration folder, whichever opens first. Sets `path` to the one used.
// A file that is there but cannot be read is named on `errors` with the
// reason, when no other one opens.
std::unique_ptr<ScheduleFile> open_schedule(const command_line& cl, const run_environment& env,
                                            std::string& path, Console& errors) {
  int first_error = 0;
  std::string failed_path;
  auto try_open = [&](const std::string& candidate) {
    path = candidate;
    int error = 0;
    std::unique_ptr<ScheduleFile> file = ScheduleFile::open(candidate, error);
    const bool missing = error == ENOENT || error == ENOTDIR;
    if (!file && !missing && first_error == 0) {
      first_error = error;
      failed_path = candidate;
    }
    return file;
  };
  std::unique_ptr<ScheduleFile> file;
  if (!cl.schedule_path.empty()) {
    file = try_open(cl.schedule_path);
  } else if (const std::string program = env.program_path ? env.program_path() : "";
             !(file = try_open(default_schedule_path(program)))) {
    std::string in_config = config_schedule_path(program, env.config_home);
    if (!in_config.empty()) file = try_open(in_config);
  }
  if (!file && first_error != 0) tell(errors, failed_path + ": " + std::strerror(first_error));
  return file;
}

void tell_if_undecodable(ScheduleFile& file, const std::string& path, Console& errors) {
  if (file.cannot_decode()) {
    tell(errors, path +
                     ": Shift-JIS を読む変換 (iconv の CP932) がこのシステムにないから、"
                     "ASCII でない文字は � で表示するわ。");
  }
}

int check_schedule(ScheduleFile& file, const std::string& path, const day_record& today,
                   Console& console) {
  const std::vector<line_report> reports = check_file(file, today);
  for (const line_report& r : reports) {
    for (const std::string& message : r.messages) {
      console.print(format("%s:%zu: ", path.c_str(), r.number));
      console.print(message);
      console.print("\n");
    }
    console.print("    ");
    console.print(r.line);
    console.print("\n");
  }
  return reports.empty() ? exit_ok : exit_failure;
}

}  // namespace

int run(const std::vector<std::string>& args, const run_environment& env, Console& console,
        Console& errors, Clock& clock) {
  clock_reading now = clock.now();

  const command_line cl = parse_command_line(args);
  if (cl.show_usage) {
    print_usage(console);
    return exit_failure;
  }
  if (cl.show_help) {
    print_help(console);
    return exit_ok;
  }
  if (cl.show_version) {
    console.print(
        format("mekuri %.*s\n", static_cast<int>(version_text.size()), version_text.data()));
    return exit_ok;
  }
  if (!cl.error.empty()) {
    tell(errors, cl.error);
    return exit_failure;
  }
  if (cl.at) now = {local_seconds(*cl.at), *cl.at};
  RandomGenerator random;
  random.random_seed(static_cast<std::uint16_t>(static_cast<unsigned long long>(now.seconds)));
  const run_options& options = cl.options;

  // Opened once and kept: a pipe could not be opened a second time.
  std::string path;
  std::unique_ptr<ScheduleFile> schedule_file = open_schedule(cl, env, path, errors);
  if (!schedule_file) {
    console.print(not_found);
    return exit_failure;
  }
  if (cl.check) {
    const int status = check_schedule(*schedule_file, path, now.local, console);
    tell_if_undecodable(*schedule_file, path, errors);
    return status;
  }

  const date_style style{options.no_color == flag::off && !env.no_color_env, cl.holidays};
  const day_record today = now.local;

  print_header(console, today, style);
  Pager pager(console, options.no_more == flag::off && console.mode() == OutputMode::terminal,
              header_lines);
  if (options.no_calendar == flag::off) show_calendar(console, pager, today, style);

  // The file is read once, as it comes; the lists print from what it kept.
  DigestLines lines(today, options.no_important == flag::off);
  gather_lines(*schedule_file, lines);
  tell_if_undecodable(*schedule_file, path, errors);
  if (options.no_important == flag::off) {
    list_important(lines, *schedule_file, console, pager, options.quiet == flag::on);
  }
  list_day(day_mode::today, lines, *schedule_file, console, pager);
  list_day(day_mode::tomorrow, lines, *schedule_file, console, pager);
  show_saying(console, pager, random);
  const bool closed = schedule_file->close();

  if (options.wait_key == flag::off) return closed ? exit_ok : exit_close_failed;
  if (options.timed_wait == flag::off) {
    int key = console.read_key();
    return key < 0 ? exit_ok : key;
  }
  if (options.wait_seconds > 0) console.sleep_seconds(options.wait_seconds);
  return exit_ok;
}

}  // namespace mekuri
