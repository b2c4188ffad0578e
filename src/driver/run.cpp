#include "driver/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "almanac/almanac.h"
#include "almanac/sky.h"
#include "calendars/calendar.h"
#include "calendars/export.h"
#include "console/numbers.h"
#include "console/pager.h"
#include "dates/almanac_page.h"
#include "dates/calendar.h"
#include "dates/header.h"
#include "driver/config.h"
#include "driver/edit.h"
#include "driver/json.h"
#include "driver/modules.h"
#include "driver/options.h"
#include "lists/lists.h"
#include "notify/desktop.h"
#include "notify/notify.h"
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
      "  --next              今日の次の予定を一行だけ表示する（ないときは終了コード 1）。\n"
      "  --json              予定を JSON で出力する。\n"
      "                      --next と --json では、メッセージは標準エラーへ。\n"
      "                      困ったときは終了コード 2。\n"
      "                      --check, --next, --json, --edit, --export, --notify "
      "はどれか一つだけ。\n"
      "  --edit              予定ファイルをエディタで開き、閉じたあとで書き間違いを調べる。\n"
      "  --color=WHEN        色を付けるか: always（既定）, never, auto（端末のときだけ）。\n"
      "  --at=DATE           DATE (YYYY-MM-DD か YYYY-MM-DDTHH:MM) の時刻として表示する。\n"
      "  --calendar=PATH     iCalendar ファイル (.ics) "
      "かカレンダーのフォルダの予定も表示する（何度でも）。\n"
      "  --export=ics        予定ファイルを iCalendar にして標準出力に書く。\n"
      "  --notify            止められるまで、時刻のある予定の前に知らせる（デスクトップ、\n"
      "                      なければ notify_command、それもなければ標準出力）。\n"
      "                      何分前かは設定の notify_before（既定 10）。\n"
      "  --holidays=current  祝日をその年の法律どおりに表示する（既定）。\n"
      "  --holidays=fixed    祝日を昔の十五日の表で表示する。\n"
      "  --almanac           日付の下に暦を表示する（和暦、旧暦、六曜、干支、\n"
      "                      月齢、日の出と日の入、二十四節気、雑節、吉日）。\n"
      "  --place=LAT,LON     日の出と日の入の場所（度、北緯と東経が正。既定は東京）。\n"
      "  --help              この表示\n"
      "  --version           版数を表示する。\n"
      "\n"
      "設定ファイル: $XDG_CONFIG_HOME/mekuri/config.toml\n"
      "  almanac, place, holidays, color, calendars（コマンドラインのほうが優先）。\n"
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

// A file that is not there, as opposed to one that cannot be read.
bool is_missing(int error) { return error == ENOENT || error == ENOTDIR; }

// The file at `path`, or nothing with `error` set: one that is not there,
// or is there but cannot be opened or read. A pipe or a device is read only
// where it was named (`as` stream); one found in a default place is refused.
std::unique_ptr<ScheduleFile> open_at(FileSystem& files, const std::string& path,
                                      const char* charset, OpenAs as, int& error) {
  std::unique_ptr<ByteSource> source = files.open(path, error, as);
  return source ? ScheduleFile::read_from(std::move(source), error, charset) : nullptr;
}

// A file that is not there or cannot be read, and why, for standard error.
struct NotOpened {
  std::string why;        // empty: nothing to add to the not-found text
  std::string why_given;  // for a path given that is not there
};

// Opens one file; a file that is there but cannot be read is named, with
// the reason.
std::unique_ptr<ScheduleFile> open_file(FileSystem& files, const std::string& path,
                                        const char* charset, OpenAs as, NotOpened& failure) {
  int error = 0;
  std::unique_ptr<ScheduleFile> file = open_at(files, path, charset, as, error);
  if (!file) {
    (is_missing(error) ? failure.why_given : failure.why) = path + ": " + open_error_text(error);
  }
  return file;
}

// The path given, or the file beside the program, or the one in the user's
// configuration folder, whichever opens first. Sets `path` to the one used.
// When none opens, `failure` says why: the first that is there but cannot
// be read, with the reason, or else the places looked in.
std::unique_ptr<ScheduleFile> open_schedule(const CommandLine& cl, const RunEnvironment& env,
                                            FileSystem& files, std::string& path,
                                            NotOpened& failure) {
  if (!cl.schedule_path.empty()) {
    path = cl.schedule_path;
    return open_file(files, path, env.charset, OpenAs::stream, failure);
  }
  const std::string program = env.program_path ? env.program_path() : "";
  int first_error = 0;
  std::string failed_path;
  std::vector<std::string> looked;
  auto try_open = [&](const std::string& candidate) -> std::unique_ptr<ScheduleFile> {
    path = candidate;
    looked.push_back(candidate);
    int error = 0;
    std::unique_ptr<ScheduleFile> file =
        open_at(files, candidate, env.charset, OpenAs::regular, error);
    if (!file && !is_missing(error) && first_error == 0) {
      first_error = error;
      failed_path = candidate;
    }
    return file;
  };
  std::unique_ptr<ScheduleFile> file = try_open(default_schedule_path(program));
  if (!file) {
    const std::string in_config = config_schedule_path(program, env.config_home);
    if (!in_config.empty()) file = try_open(in_config);
  }
  if (file) return file;
  if (first_error != 0) {
    failure.why = failed_path + ": " + open_error_text(first_error);
  } else {
    std::string places;
    for (const std::string& place : looked) {
      places += (places.empty() ? "" : " にも ") + place;
    }
    failure.why = "予定ファイルは " + places + (looked.size() > 1 ? " にも" : " に") +
                  "なかったわ（mekuri --edit で作れるわよ）。";
  }
  return nullptr;
}

// The file --edit opens: the one given, or the one a run would read, or a
// new one in the configuration folder. Empty, with a message told, when
// there is none to be had.
std::string schedule_to_edit(const CommandLine& cl, const RunEnvironment& env, FileSystem& files,
                             Console& errors) {
  // An editor started on a folder would show the folder, or a new file
  // that cannot be saved there: refused before any starts.
  auto usable = [&](const std::string& path) {
    if (!files.is_folder(path)) return path;
    tell(errors, path + " はフォルダだから、予定ファイルとして開けないわ。");
    return std::string();
  };
  if (!cl.schedule_path.empty()) return usable(cl.schedule_path);
  const std::string program = env.program_path ? env.program_path() : "";
  const std::string beside = default_schedule_path(program);
  if (files.exists(beside)) return usable(beside);
  const std::string in_config = config_schedule_path(program, env.config_home);
  if (in_config.empty()) {
    tell(errors, "予定ファイルを作る場所がないわ（XDG_CONFIG_HOME も HOME もないの）。");
    return {};
  }
  if (files.exists(in_config)) return usable(in_config);
  // EEXIST: another --edit made it first; its file is the one to open.
  if (const int error = files.create(in_config, sample_schedule); error != 0 && error != EEXIST) {
    tell(errors, in_config + ": " + std::strerror(error));
    return {};
  }
  return usable(in_config);
}

// Runs the editor on the file to edit; the path to check afterwards, or
// empty when there is none or the editor failed.
std::string edit_schedule(const CommandLine& cl, const RunEnvironment& env, FileSystem& files,
                          Console& console, Console& errors) {
  const std::string path = schedule_to_edit(cl, env, files, errors);
  if (path.empty()) return {};
  console.flush();
  const int status = env.run_editor ? env.run_editor(path) : 127;
  if (status != 0) {
    tell(errors, format("エディタが終了コード %d で終わったから、確かめはしないわ。", status));
    return {};
  }
  return path;
}

int print_reports(const std::vector<LineReport>& reports, const std::string& file_path,
                  Console& console) {
  // A name from outside is shown as its texts are: no escape of it reaches the terminal.
  const std::string path = visible_text(file_path);
  for (const LineReport& r : reports) {
    if (r.number == 0) {
      for (const std::string& message : r.messages) console.print(path + ": " + message + "\n");
      continue;
    }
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

// The calendars a run reads: those of the command line, else those of the
// configuration file.
const std::vector<std::string>& calendar_paths(const CommandLine& cl, const ConfigFile& config) {
  return cl.calendars.empty() ? config.calendars : cl.calendars;
}

// The calendars' entries for the lists, their problems told on `errors` a
// line per file. Nothing when there are none, and then the library is
// never loaded; without the library, only that is told.
CalendarDays read_calendar_days(const std::vector<std::string>& paths, FileSystem& files,
                                CodeLoader* code, const Zone& zone, const DayRecord& today,
                                bool with_important, bool every_event, Console& errors) {
  if (paths.empty()) return {};
  LoadingReader reader(code);
  CalendarDays days =
      read_calendars(paths, files, reader, zone, today, with_important, every_event);
  std::string error;
  if (reader.loaded(error) == nullptr) {
    tell(errors, error);
    return {};
  }
  return days;
}

void tell_calendar_problems(const CalendarDays& days, Console& errors) {
  for (const CalendarDays::FileProblems& f : days.problems) {
    tell(errors, problem_summary(f.path, f.problems));
  }
}

// --check: each problem of a calendar on a line of its own.
int print_calendar_problems(const CalendarDays& days, Console& console) {
  for (const CalendarDays::FileProblems& f : days.problems) {
    const std::string path = visible_text(f.path);
    for (const CalendarProblem& p : f.problems) {
      console.print(p.line == 0 ? format("%s: ", path.c_str())
                                : format("%s:%zu: ", path.c_str(), p.line));
      console.print(visible_text(p.message));
      console.print("\n");
    }
  }
  return days.problems.empty() ? exit_ok : exit_failure;
}

// Colour is decided here alone; the sections ask the palette it selects.
bool use_color(const CommandLine& cl, const RunEnvironment& env, const Console& console) {
  if (!cl.options.use_color || cl.color == ColorWhen::never) return false;
  if (cl.color == ColorWhen::always) return true;
  if (env.no_color_env) return false;
  if (cl.color == ColorWhen::automatic) {
    return console.mode() == OutputMode::terminal && !env.term.empty() && env.term != "dumb";
  }
  return true;
}

// The run's zone, the clock the page gives sunrise and sunset on.
class ZoneTime final : public LocalTime {
 public:
  explicit ZoneTime(const Zone& zone) : zone_(zone) {}
  long utc_offset_of(long long seconds) const override { return zone_.utc_offset_of(seconds); }
  long long instant_of(const DayRecord& local) const override { return zone_.instant_of(local); }
  std::string name() const override { return zone_.name(); }

 private:
  const Zone& zone_;
};

// The digest from the lines the pass kept, then the end wait.
int show_digest(const CommandLine& cl, const RunEnvironment& env, const DigestLines& lines,
                ScheduleFile& file, RandomGenerator& random, const Sky* sky, const Zone& zone,
                Console& console) {
  const RunOptions& options = cl.options;
  const DayRecord& today = lines.today();
  const DateStyle style{use_color(cl, env, console) ? color_palette : plain_palette, cl.holidays,
                        sky};
  // A terminal that cannot move the cursor gets its columns as spaces.
  console.set_cursor_moves(!env.term.empty() && env.term != "dumb");
  // Made first: the header's rows are on the first page too, and the page
  // of the almanac is laid out at the window's width.
  Pager pager(console, options.pause_pages && console.mode() == OutputMode::terminal);
  // The page is computed only when it is shown, and can be only with a sky.
  const std::vector<std::string> almanac =
      cl.show_almanac && sky != nullptr
          ? almanac_lines(almanac_for(*sky, today, cl.place.value_or(tokyo), ZoneTime(zone)),
                          console)
          : std::vector<std::string>{};
  print_header(console, today, style, almanac);
  if (options.show_calendar) show_calendar(console, today, style);
  if (options.show_important) list_important(lines, file, console, options.quiet);
  list_day(DayMode::today, lines, file, console);
  list_day(DayMode::tomorrow, lines, file, console);
  show_saying(console, random);
  const bool closed = file.close();

  if (!options.wait_key) return closed ? exit_ok : exit_close_failed;
  if (!options.timed_wait) {
    return key_status(console.read_key());
  }
  if (options.wait_seconds > 0) console.sleep_seconds(options.wait_seconds);
  return exit_ok;
}

int export_status(ExportEnd end) {
  switch (end) {
    case ExportEnd::written:
      break;
    case ExportEnd::no_library:
    case ExportEnd::changed:
      return exit_trouble;
    case ExportEnd::close_failed:
      return exit_close_failed;
  }
  return exit_ok;
}

// The folder a file is in, for the watch: editors and calendar clients
// replace a file rather than write into it.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// --notify: the day read again at every change and every midnight; a file
// that cannot be read is told once and its last alarms kept.
int run_notify(const CommandLine& cl, const RunEnvironment& env, const ConfigFile& config,
               const std::string& path, FileSystem& files, Console& console, Console& errors,
               Clock& clock) {
  std::unique_ptr<Waiter> waiter = env.make_waiter ? env.make_waiter() : nullptr;
  if (!waiter) {
    tell(errors, "--notify はこのシステムでは使えないわ。");
    return exit_failure;
  }
  const std::vector<std::string>& calendars = calendar_paths(cl, config);
  std::vector<std::string> folders{folder_of(path)};
  for (const std::string& c : calendars) {
    folders.push_back(files.is_folder(c) ? c : folder_of(c));
  }
  // What the items point into, kept until the next reading.
  std::unique_ptr<ScheduleFile> file;
  std::optional<DigestLines> lines;
  std::string unreadable;  // the last problem told, told again only once it changed
  std::vector<std::string> told;
  CalendarReader* reader = nullptr;
  const OpenAs as = cl.schedule_path.empty() ? OpenAs::regular : OpenAs::stream;
  const DayReader read = [&](const DayRecord& today) -> std::optional<NotifyDay> {
    NotOpened failure;
    std::unique_ptr<ScheduleFile> next = open_file(files, path, env.charset, as, failure);
    if (!next) {
      const std::string why = !failure.why.empty() ? failure.why : failure.why_given;
      if (why != unreadable) tell(errors, why + "（前に読めた予定でお知らせを続けるわ）");
      errors.flush();
      unreadable = why;
      return std::nullopt;
    }
    unreadable.clear();
    std::optional<DigestLines> fresh(std::in_place, today, false);
    fresh->set_zone(clock.utc_offset_at(today), &clock);
    gather_lines(*next, *fresh);
    CalendarDays days;
    if (!calendars.empty()) {
      std::string error;
      if (reader == nullptr) reader = ical_reader(env.code, error);
      if (reader != nullptr) {
        days = read_calendars(calendars, files, *reader, clock, today, false);
      } else {
        days.problems.push_back({"", {{0, error}}});
      }
    }
    std::vector<std::string> now_told;
    for (const CalendarDays::FileProblems& f : days.problems) {
      const std::string message =
          f.path.empty() ? f.problems.front().message : problem_summary(f.path, f.problems);
      if (std::find(told.begin(), told.end(), message) == told.end()) tell(errors, message);
      now_told.push_back(message);
    }
    told = std::move(now_told);
    errors.flush();
    fresh->add_calendars(std::move(days));
    file = std::move(next);
    lines = std::move(fresh);
    return NotifyDay{alarm_items(*lines, *file, clock), folders};
  };
  LineNotifier line(console);
  CommandNotifier command(config.notify_command, env.start_command);
  LoadFailure no_desktop;
  const DesktopTable* bus = load_desktop(env.code, no_desktop);
  if (bus == nullptr && env.code != nullptr) tell(errors, describe(no_desktop));
  std::optional<DesktopNotifier> desktop;
  if (bus != nullptr) desktop.emplace(*bus);
  FirstThatDelivers ways(
      {desktop ? &*desktop : nullptr, config.notify_command.empty() ? nullptr : &command, &line});
  std::vector<int> leads = config.notify_before;
  if (leads.empty()) leads.push_back(default_lead_minutes);
  return notify_loop(clock, *waiter, ways, read, std::move(leads), errors);
}

// The run but for its output's last flush.
int run_form(CommandLine& cl, const RunEnvironment& env, FileSystem& files, Console& console,
             Console& errors, Clock& clock) {
  ClockReading now = clock.now();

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
    return cl.forms_conflict || is_machine_form(cl.form) ? exit_usage : exit_failure;
  }
  // A key that cannot be used is told and left out: the digest is never
  // lost to a typo in the configuration.
  const ConfigFile config = read_config(files, env.config_home, env.home, env.code);
  for (const std::string& problem : config.problems) tell(errors, problem);
  apply_config(config, cl);
  if (cl.at) {
    // As the zone's rules resolve that wall-clock time.
    const long offset = clock.utc_offset_at(*cl.at);
    now = {static_cast<std::time_t>(wall_seconds(*cl.at) - offset), *cl.at, offset};
  }
  const DayRecord today = now.local;
  RandomGenerator random;
  random.random_seed(static_cast<std::uint16_t>(static_cast<unsigned long long>(now.seconds)));

  // Opened once and kept: a pipe could not be opened a second time.
  const bool machine = is_machine_form(cl.form);
  NotOpened failure;
  std::string path;
  std::unique_ptr<ScheduleFile> schedule_file;
  if (cl.form == RunForm::edit) {
    path = edit_schedule(cl, env, files, console, errors);
    if (path.empty()) return exit_failure;
    schedule_file = open_file(files, path, env.charset,
                              cl.schedule_path.empty() ? OpenAs::regular : OpenAs::stream, failure);
  } else {
    schedule_file = open_schedule(cl, env, files, path, failure);
  }
  if (!schedule_file) {
    if (machine) {
      // Standard output stays for data: a script sees nothing there.
      tell(errors, !failure.why.empty() ? failure.why : failure.why_given);
      return exit_trouble;
    }
    console.print(not_found);
    if (!failure.why.empty()) tell(errors, failure.why);
    return exit_failure;
  }

  if (cl.form == RunForm::notify) {
    // Read again at every change: the one opened is closed first.
    schedule_file.reset();
    return run_notify(cl, env, config, path, files, console, errors, clock);
  }

  // The file is read once, whole, before anything of it is shown: whether
  // it is UTF-8 is known only at its end.
  const bool checking = cl.form == RunForm::check || cl.form == RunForm::edit;
  const bool with_important =
      cl.form == RunForm::json || (cl.form == RunForm::digest && cl.options.show_important);
  std::vector<LineReport> reports;
  std::optional<DigestLines> lines;
  if (cl.form == RunForm::export_ics) {
    return export_status(export_schedule(*schedule_file, path, clock, now.seconds, env.code, &files,
                                         console, errors));
  }
  if (checking) {
    reports = check_file(*schedule_file, today);
  } else {
    lines.emplace(today, with_important);
    lines->set_zone(now.utc_offset, &clock);
    gather_lines(*schedule_file, *lines);
  }
  if (schedule_file->cannot_decode()) {
    tell(errors, path +
                     ": Shift-JIS を読む変換 (iconv の CP932) がこのシステムにないから、"
                     "ASCII でない文字は � で表示するわ。");
  }

  CalendarDays calendar_days = read_calendar_days(calendar_paths(cl, config), files, env.code,
                                                  clock, today, with_important, checking, errors);
  if (!checking) tell_calendar_problems(calendar_days, errors);

  // The sky, loaded only for what needs it: the page, and the law's
  // equinox days past the years the published formulas cover.
  const Sky* sky = nullptr;
  bool sky_missing = false;
  const bool page = cl.form == RunForm::json || (cl.form == RunForm::digest && cl.show_almanac);
  const bool equinoxes = (cl.form == RunForm::json || cl.form == RunForm::digest) &&
                         cl.holidays == HolidaySource::current && equinoxes_need_sky(today.year);
  if (page || equinoxes) {
    LoadFailure not_loaded;
    sky = load_sky(env.code, not_loaded);
    sky_missing = sky == nullptr;
    if (sky_missing) {
      tell(errors, describe(not_loaded));
      if (equinoxes)
        tell(errors, std::to_string(today.year) +
                         "年の春分の日と秋分の日は、そのモジュールがないと分からないわ。");
    }
  }

  if (checking) {
    const int file_status = print_reports(reports, path, console);
    const int calendar_status = print_calendar_problems(calendar_days, console);
    if (file_status != exit_ok) return file_status;
    return config.problems.empty() ? calendar_status : exit_failure;
  }
  lines->add_calendars(std::move(calendar_days));
  if (cl.form == RunForm::next) {
    return print_next(*lines, *schedule_file, console) ? exit_ok : exit_nothing_next;
  }
  if (cl.form == RunForm::json) {
    const std::optional<AlmanacDay> almanac =
        sky != nullptr
            ? std::optional(almanac_for(*sky, today, cl.place.value_or(tokyo), ZoneTime(clock)))
            : std::nullopt;
    write_digest_json(console, *lines, *schedule_file, path, today, cl.holidays, sky,
                      saying_text(saying_index(random.random_next())),
                      almanac ? &*almanac : nullptr);
    // Whatever is missing from the data is trouble to a script.
    return sky_missing ? exit_trouble : exit_ok;
  }
  return show_digest(cl, env, *lines, *schedule_file, random, sky, clock, console);
}

}  // namespace

int run(const std::vector<std::string>& args, const RunEnvironment& env, FileSystem& files,
        Console& console, Console& errors, Clock& clock) {
  CommandLine cl = parse_command_line(args);
  const int status = run_form(cl, env, files, console, errors, clock);
  errors.flush();
  if (console.flush()) return status;
  // Standard error is the only place left to say it.
  tell(errors, "標準出力に書き込めなかったわ: " + (env.output_error ? env.output_error() : ""));
  return is_machine_form(cl.form) ? exit_trouble : exit_failure;
}

}  // namespace mekuri
