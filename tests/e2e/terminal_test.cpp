// The built program on a real (pseudo-)terminal, read back from an emulated
// screen: what a user sees, keys as a user types them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>

#include "civil/day.h"
#include "console/numbers.h"
#include "pty_session.h"
#include "support.h"

namespace mekuri::testing {
namespace {

std::string temp_file(const std::string& name, const std::string& content) {
  return write_temp_file(name, content);
}

const std::vector<std::string> terminal_env = {"TZ=UTC", "LANG=C.UTF-8", "TERM=xterm",
                                               "PATH=/usr/bin:/bin"};

// The program as of `at` (its --at), or at the real time when `at` is empty.
PtySession start(std::vector<std::string> args, const std::string& at = "") {
  std::vector<std::string> argv = {MEKURI_BINARY};
  if (!at.empty()) argv.push_back("--at=" + at);
  argv.insert(argv.end(), args.begin(), args.end());
  return PtySession(argv, terminal_env);
}

const std::string sunday_morning = "2026-12-20T10:20";

// The terminal's settings after the program ended, against those before it.
void expect_modes_restored(const PtySession& s) {
  const struct termios before = s.initial_modes(), after = s.current_modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
}

TEST(Terminal, MorePromptPausesAndLeavesTheIndent) {
  std::string content;
  for (int i = 1; i <= 45; ++i) content += "sun,予定" + std::to_string(i) + "\n";
  PtySession s = start({"-c", "-j", temp_file("many.dat", content)}, sunday_morning);

  ASSERT_TRUE(s.wait_for_key_read());
  EXPECT_EQ(s.screen_line(23), "-- more --");
  EXPECT_EQ(s.screen_line(22), "　　　　予定19");
  s.send(" ");
  // The terminal is still switched until the space is read: the second
  // prompt shows that it was.
  ASSERT_TRUE(s.wait_for_output("-- more --", 2));
  ASSERT_TRUE(s.wait_for_key_read());
  s.send("\r");
  int status = s.wait_exit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::vector<std::string> lines;
  for (const auto& row : s.rows()) lines.push_back(PtySession::text_of(row));
  auto find = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) - lines.begin();
  };
  // Each prompt was erased; its line now holds the indent and the next entry.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "-- more --"), 0);
  // A page is the window's height less the prompt's row: the first holds
  // the header's four rows and 19 entries, the next 23 entries.
  auto first = find("　　　　予定20");
  auto second = find("　　　　予定43");
  ASSERT_LT(first, static_cast<long>(lines.size()));
  ASSERT_LT(second, static_cast<long>(lines.size()));
  EXPECT_EQ(lines[static_cast<std::size_t>(first - 1)], "　　　　予定19");
  EXPECT_EQ(second - first, 23);
}

TEST(Terminal, AnArrowAnswersOnePauseAndNothingOfItIsLeft) {
  std::string content;
  for (int i = 1; i <= 45; ++i) content += "sun,予定" + std::to_string(i) + "\n";
  PtySession s = start({"-c", "-j", "-k", temp_file("arrow.dat", content)}, sunday_morning);
  ASSERT_TRUE(s.wait_for_line(23, "-- more --"));
  ASSERT_TRUE(s.wait_for_key_read());
  s.send("\x1b[A");  // up arrow: one key, one page
  ASSERT_TRUE(s.wait_for_line(22, "　　　　予定42"));
  EXPECT_EQ(s.screen_line(23), "-- more --");
  ASSERT_TRUE(s.wait_for_key_read());
  s.send("\x1bOB");  // down arrow in application mode
  ASSERT_TRUE(s.wait_for_line(22, std::string(79, '=')));
  ASSERT_TRUE(s.wait_for_key_read());
  s.send("\x1b[15~");  // F5 answers the final wait: its code is ESC's
  int status = s.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 27);
  EXPECT_EQ(s.unread_input(), 0);
}

TEST(Terminal, AHangupIgnoredFromTheStartStaysIgnored) {
  PtySession s({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\"", MEKURI_BINARY, "-k", "-m",
                "--at=" + sunday_morning, temp_file("nohup.dat", "")},
               terminal_env);
  ASSERT_TRUE(s.wait_for_key_read());
  kill(s.pid(), SIGHUP);
  EXPECT_TRUE(s.still_running_after(300));
  s.send("x");
  int status = s.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 'x');
}

TEST(Terminal, KeyWaitExitsWithTheKeysCode) {
  PtySession s = start({"-k", "-m", temp_file("empty.dat", "")}, sunday_morning);
  ASSERT_TRUE(s.wait_for_key_read());
  s.send("\r");
  int status = s.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 13);
}

// Whatever one key press sends answers the final wait whole: its status is
// the first byte's, and nothing of it is left for the shell.
TEST(Terminal, OnePressIsOneKeyAndNothingIsLeftForTheShell) {
  struct {
    const char* what;
    std::string bytes;
    int status;
  } cases[] = {
      {"a zero-width joiner sequence (👨‍👩)", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",
       0xF0},
      {"a letter and its combining accent", "e\xCC\x81", 'e'},
      {"an emoji and its variation selector (✌️)", "\xE2\x9C\x8C\xEF\xB8\x8F", 0xE2},
      {"ESC O and a control byte", "\x1bO\r", 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession s = start({"-k", "-m", temp_file("empty.dat", "")}, sunday_morning);
    ASSERT_TRUE(s.wait_for_key_read());
    s.send(c.bytes);
    int status = s.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(s.unread_input(), 0);
  }
}

TEST(Terminal, TimedWaitEndsWithoutAKey) {
  PtySession s = start({"-k", "-t1", "-m", temp_file("empty.dat", "")});
  int status = s.wait_exit(5000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Terminal, CtrlCDuringAPauseLeavesTheTerminalAsItWas) {
  std::string content;
  for (int i = 1; i <= 30; ++i) content += "sun,予定" + std::to_string(i) + "\n";
  PtySession s = start({"-c", "-j", temp_file("ctrlc.dat", content)}, sunday_morning);
  ASSERT_TRUE(s.wait_for_key_read());
  s.send("\x03");
  int status = s.wait_exit();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  expect_modes_restored(s);
}

TEST(Terminal, CalendarColoursAndColumns) {
  // Wednesday 20 November 2024: the 23rd is a holiday on a Saturday.
  PtySession s = start({"-j", temp_file("empty.dat", "")}, "2024-11-20T10:20");
  s.wait_exit();
  auto rows = s.rows();
  std::size_t names = 0;
  while (names < rows.size() && PtySession::text_of(rows[names]) != "Sun Mon Tue Wed Thu Fri Sat") {
    ++names;
  }
  ASSERT_LT(names + 4, rows.size());
  const auto& week_names = rows[names];
  EXPECT_EQ(week_names[0].fg, 1);   // Sun red
  EXPECT_EQ(week_names[24].fg, 6);  // Sat cyan
  EXPECT_EQ(week_names[4].fg, -1);

  // The day at (week, column) has its two digits under the last two letters
  // of its weekday's name.
  auto cell = [&](int week, int column, int digit) -> const ScreenCell& {
    return rows[names + 1 + static_cast<std::size_t>(week)]
               [static_cast<std::size_t>(column * 4 + 1 + digit)];
  };
  EXPECT_EQ(cell(0, 5, 1).text, "1");  // Friday the 1st
  EXPECT_EQ(cell(0, 6, 1).text, "2");
  EXPECT_EQ(cell(0, 6, 1).fg, 6);  // Saturday cyan
  EXPECT_EQ(cell(1, 0, 1).text, "3");
  EXPECT_EQ(cell(1, 0, 1).fg, 1);  // Sunday (and a holiday) red
  EXPECT_EQ(cell(3, 3, 0).text, "2");
  EXPECT_EQ(cell(3, 3, 1).text, "0");
  EXPECT_TRUE(cell(3, 3, 0).reverse);  // today
  EXPECT_TRUE(cell(3, 3, 1).reverse);
  EXPECT_FALSE(rows[names + 4][static_cast<std::size_t>(3 * 4)].reverse);  // only the digits
  EXPECT_EQ(cell(3, 6, 0).text, "2");
  EXPECT_EQ(cell(3, 6, 1).text, "3");
  EXPECT_EQ(cell(3, 6, 1).fg, 1);  // Saturday holiday: the later red wins
  EXPECT_FALSE(cell(3, 2, 1).reverse);
  EXPECT_EQ(cell(3, 2, 1).fg, -1);
}

TEST(Terminal, DayListsReadAsTheyShouldOnScreen) {
  const std::string long_text(60, 'x');
  PtySession s = start({"-c", "-j",
                        temp_file("lists.dat",
                                  "sun@10:00-11:30,定例会議\n"
                                  "2026/12/20@12:45,昼の打ち合わせ\n"
                                  "sun@10:45," +
                                      long_text +
                                      "\n"
                                      "mon@09:00,朝礼\n")},
                       sunday_morning);
  s.wait_exit();
  std::vector<std::string> lines;
  for (const auto& row : s.rows()) lines.push_back(PtySession::text_of(row));
  auto at = std::find(lines.begin(), lines.end(),
                      "今日は　定例会議" + std::string(42, ' ') + "10:00-11:30 実行中");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(at[1], "　　　　昼の打ち合わせ" + std::string(36, ' ') + "12:45       あと02:25");
  // A text that reaches column 59 keeps every character; its times stand
  // in their columns on the next row.
  EXPECT_EQ(at[2], "　　　　" + long_text);
  EXPECT_EQ(at[3], std::string(58, ' ') + "10:45       あと25分");
  EXPECT_EQ(at[4], "　　　　");
  EXPECT_EQ(at[5], "明日は　朝礼" + std::string(46, ' ') + "09:00");
  EXPECT_EQ(at[6], "　　　　");
  EXPECT_EQ(at[7], std::string(79, '='));
}

std::string entries(int count, const std::string& prefix = "予定") {
  std::string content;
  for (int i = 1; i <= count; ++i) content += "sun," + prefix + std::to_string(i) + "\n";
  return content;
}

// Texts that wrap, on a window of 80 x 24 and of 50 x 17: at every pause,
// and at the end, the rows above the prompt are read off the screen; every
// row the output ever had must be among them.
TEST(Terminal, EveryRowOfWrappedLinesIsOnAPageSeen) {
  std::string content;
  for (int i = 1; i <= 30; ++i) {
    content += "sun," + std::to_string(i) + std::string(70 + 7 * (i % 5), 'w') + "end\n";
  }
  const std::string file = temp_file("wrapped.dat", content);
  for (auto [rows, columns] : {std::pair{24, 80}, std::pair{17, 50}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    PtySession s({MEKURI_BINARY, "--at=" + sunday_morning, "-c", "-j", file}, terminal_env, rows,
                 columns);
    std::set<std::string> seen;
    auto look = [&](int above) {
      for (int r = 0; r < above; ++r) seen.insert(s.screen_line(r));
    };
    int pauses = 0;
    while (s.wait_for_output("-- more --", pauses + 1)) {
      ASSERT_TRUE(s.wait_for_key_read());
      // The bottom row, once the screen is full; the first page may end
      // early, before it is.
      int prompt = rows - 1;
      while (prompt > 0 && s.screen_line(prompt) != "-- more --") --prompt;
      ASSERT_EQ(s.screen_line(prompt), "-- more --");
      look(prompt);
      ++pauses;
      s.send(" ");
      ASSERT_LT(pauses, 40);
    }
    s.wait_exit();
    look(rows);
    EXPECT_GE(pauses, 2);
    for (const auto& row : s.rows()) {
      const std::string text = PtySession::text_of(row);
      EXPECT_TRUE(seen.count(text)) << "never seen: " << text;
    }
  }
}

TEST(Terminal, AResizeCountsFromTheNextPage) {
  PtySession s = start({"-c", "-j", temp_file("resize.dat", entries(70))}, sunday_morning);
  ASSERT_TRUE(s.wait_for_key_read());
  EXPECT_EQ(s.screen_line(22), "　　　　予定19");
  s.resize(40, 80);
  s.send(" ");
  // A page of 39 rows from the prompt's row on.
  ASSERT_TRUE(s.wait_for_line(39, "-- more --"));
  ASSERT_TRUE(s.wait_for_key_read());
  EXPECT_EQ(s.screen_line(38), "　　　　予定58");
  s.send(" ");
  s.wait_exit();
}

TEST(Terminal, AnEscOWithAControlByteAnswersOnePause) {
  PtySession s = start({"-c", "-j", "-k", temp_file("esc-o.dat", entries(45))}, sunday_morning);
  ASSERT_TRUE(s.wait_for_line(23, "-- more --"));
  ASSERT_TRUE(s.wait_for_key_read());
  s.send("\x1bO\r");
  ASSERT_TRUE(s.wait_for_line(22, "　　　　予定42"));
  EXPECT_EQ(s.screen_line(23), "-- more --");
  ASSERT_TRUE(s.wait_for_key_read());
  EXPECT_TRUE(s.still_running_after(200));  // the CR did not answer this one
  s.send(" ");
  ASSERT_TRUE(s.wait_for_key_read());
  s.send("q");
  int status = s.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 'q');
}

TEST(Terminal, ACharacterFromAnInputMethodIsOneKey) {
  PtySession s = start({"-c", "-j", "-k", temp_file("kana.dat", entries(45))}, sunday_morning);
  ASSERT_TRUE(s.wait_for_line(23, "-- more --"));
  ASSERT_TRUE(s.wait_for_key_read());
  s.send("あ");  // three bytes: one key, one page
  ASSERT_TRUE(s.wait_for_line(22, "　　　　予定42"));
  EXPECT_EQ(s.screen_line(23), "-- more --");
  ASSERT_TRUE(s.wait_for_key_read());
  s.send("あ");
  ASSERT_TRUE(s.wait_for_line(22, std::string(79, '=')));
  ASSERT_TRUE(s.wait_for_key_read());
  s.send("あ");  // the final wait: its first byte
  int status = s.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0xE3);
  EXPECT_EQ(s.unread_input(), 0);
}

TEST(Terminal, InAShiftJisLocaleAShiftJisCharacterIsOneKey) {
  // The screen is CP932, which the emulator cannot read: the prompts are
  // counted in the bytes instead.
  std::vector<std::string> env = terminal_env;
  env[1] = "LC_ALL=ja_JP.SJIS";
  PtySession s({MEKURI_BINARY, "--at=" + sunday_morning, "-c", "-j", "-k",
                temp_file("sjis-keys.dat", entries(45, "e"))},
               env);
  const std::string a = "\x82\xA0";  // あ
  ASSERT_TRUE(s.wait_for_output("-- more --", 1));
  ASSERT_TRUE(s.wait_for_key_read());
  s.send(a);
  ASSERT_TRUE(s.wait_for_output("-- more --", 2));
  EXPECT_FALSE(s.wait_for_output("-- more --", 3, 300));  // one key, one page
  ASSERT_TRUE(s.wait_for_key_read());
  s.send(a);
  ASSERT_TRUE(s.wait_for_output(std::string(79, '=') + "\r\n", 2));
  ASSERT_TRUE(s.wait_for_key_read());
  s.send(a);
  int status = s.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0x82);
  EXPECT_EQ(s.unread_input(), 0);
}

// Every signal whose default action ends the process, as signal(7) lists
// them: one that comes during a pause leaves the terminal as it was, and the
// program still ends by it. The sessions run side by side; the core-dumping
// signals write no core.
TEST(Terminal, EveryEndingSignalAtAPauseLeavesTheTerminalAsItWas) {
  std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT,
                              SIGBUS,  SIGFPE,    SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE,
                              SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                              SIGIO,   SIGSTKFLT, SIGPWR,  SIGSYS};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  const std::string file = temp_file("signals.dat", entries(30));
  std::vector<std::unique_ptr<PtySession>> sessions;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    sessions.push_back(std::make_unique<PtySession>(
        std::vector<std::string>{"/bin/sh", "-c", "ulimit -c 0; exec \"$0\" \"$@\"", MEKURI_BINARY,
                                 "-c", "-j", "--at=" + sunday_morning, file},
        terminal_env));
  }
  for (std::size_t i = 0; i < signals.size(); ++i) {
    SCOPED_TRACE(strsignal(signals[i]));
    PtySession& s = *sessions[i];
    ASSERT_TRUE(s.wait_for_key_read());
    kill(s.pid(), signals[i]);
  }
  for (std::size_t i = 0; i < signals.size(); ++i) {
    SCOPED_TRACE(strsignal(signals[i]));
    PtySession& s = *sessions[i];
    const int status = s.wait_exit();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signals[i]);
    expect_modes_restored(s);
  }
}

TEST(Terminal, AfterAStopThePromptIsDrawnAgain) {
  PtySession s = start({"-c", "-j", temp_file("stop.dat", entries(30))}, sunday_morning);
  ASSERT_TRUE(s.wait_for_key_read());
  kill(s.pid(), SIGSTOP);
  // What a shell writes meanwhile moves the prompt up and off its line.
  s.show("\r\n[1]+  Stopped                 mekuri\r\n$ fg\r\nmekuri\r\n");
  EXPECT_NE(s.screen_line(23), "-- more --");
  kill(s.pid(), SIGCONT);
  ASSERT_TRUE(s.wait_for_line(23, "-- more --"));
  ASSERT_TRUE(s.wait_for_key_read());
  s.send(" ");
  int status = s.wait_exit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The one test of the system clock, which faketime sets.
TEST(SystemClock, FaketimeSetsTheDayAndTheSaying) {
  PtySession s({FAKETIME, "-f", "@2026-12-20 10:20:00", MEKURI_BINARY, "-c", "-j",
                temp_file("clock.dat", "sun,日曜の予定\n")},
               terminal_env);
  s.wait_exit();
  std::vector<std::string> lines;
  for (const auto& row : s.rows()) lines.push_back(PtySession::text_of(row));
  auto has = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  EXPECT_TRUE(has("今日は　日曜の予定")) << lines[2];
  // 2026-12-20 10:20:00 UTC is 1797762000; its low 16 bits seed index 19.
  EXPECT_TRUE(has("千代乃の今日の一言  猫に今晩お邪魔します"));
}

}  // namespace
}  // namespace mekuri::testing

namespace mekuri::testing {
namespace {

struct PipedResult {
  std::string out;
  std::string err;
  int status = 0;
  int pipe_size = 0;  // of the output's pipe, once the program has ended
};

// The program with its output to a pipe (or to `stdout_path`), no terminal.
PipedResult run_piped(std::vector<std::string> argv, std::vector<std::string> env,
                      const std::string& stdout_path = "") {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: a key read finds no /dev/tty
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (stdout_path.empty()) {
      dup2(out[1], 1);
    } else {
      dup2(open(stdout_path.c_str(), O_WRONLY), 1);
    }
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  PipedResult r;
  auto drain = [](int fd, std::string& into) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<std::size_t>(n));
  };
  drain(out[0], r.out);
  drain(err[0], r.err);
  r.pipe_size = fcntl(out[0], F_GETPIPE_SZ);
  close(out[0]);
  close(err[0]);
  waitpid(pid, &r.status, 0);
  return r;
}

const std::vector<std::string> plain_env = {"TZ=UTC", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};

TEST(Stream, ShiftJisLocaleByNameAlone) {
  // ja_JP.SJIS is not installed here: its name must be enough.
  auto r = run_piped({MEKURI_BINARY, "-?"}, {"LC_ALL=ja_JP.SJIS", "PATH=/usr/bin:/bin"});
  EXPECT_EQ(WEXITSTATUS(r.status), 1);
  const std::string title =
      "\x90\xE7\x91\xE3\x94\x54\x82\xBF\x82\xE1\x82\xF1\x82\xCC\x97\x5C"
      "\x92\xE8\x95\x5C version 4.22 /R.1  by RZ\n\n";
  EXPECT_EQ(r.out.substr(0, title.size()), title);
  EXPECT_NE(r.out.find("-c      \x83\x4A\x83\x8C\x83\x93\x83\x5F\x81\x5B"), std::string::npos);
}

TEST(Stream, WithoutTheShiftJisConversionTheRunGoesOnInUtf8) {
  const std::string file = temp_file("sjis.dat", "sun,\x89\xEF\x8B\x63 at ten\n");
  auto r = run_piped({MEKURI_BINARY, "--at=2026-12-20T10:20", "-c", "-j", file},
                     {"LC_ALL=ja_JP.SJIS", "PATH=/usr/bin:/bin", "LD_PRELOAD=" NO_CP932,
                      "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  EXPECT_NE(r.out.find("今日は　\uFFFD\uFFFD\uFFFDc at ten"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  EXPECT_EQ(r.err.rfind("mekuri: ", 0), 0u);
  EXPECT_NE(r.err.find("mekuri: " + file + ": "), std::string::npos) << r.err;
}

TEST(Stream, OnlyALongOutputWidensItsPipe) {
  std::string lines;
  for (int i = 0; i < 4000; ++i) lines += "sun,今日の用事 " + std::to_string(i) + "\n";
  const std::string many = temp_file("many.dat", lines);
  auto r = run_piped({MEKURI_BINARY, "-m", "--at=2026-12-20T09:00", many}, plain_env);
  ASSERT_EQ(WEXITSTATUS(r.status), 0);
  EXPECT_GT(r.out.size(), 64u * 1024);
  EXPECT_NE(r.out.find("今日の用事 3999"), std::string::npos);
  EXPECT_EQ(r.pipe_size, 1 << 20);

  const std::string few = temp_file("few.dat", "sun,今日の用事\n");
  auto once = run_piped({MEKURI_BINARY, "--at=2026-12-20T09:00", few}, plain_env);
  ASSERT_EQ(WEXITSTATUS(once.status), 0);
  EXPECT_EQ(once.pipe_size, 64 * 1024);
}

TEST(Stream, JsonReadsAsJsonToPython) {
  const std::string file =
      temp_file("json.dat", "#wed#2,燃えないゴミ\nsun@10:00,\"quoted\" \\ \x1b[31m\nmon,明日\n");
  auto r = run_piped({MEKURI_BINARY, "--json", "--at=2026-12-20T10:20", file},
                     {"LC_ALL=ja_JP.SJIS", "PATH=/usr/bin:/bin"});
  ASSERT_EQ(WEXITSTATUS(r.status), 0);
  const std::string json = temp_file("out.json", r.out);
  auto checked = run_piped({"/bin/sh", "-c", "python3 -m json.tool \"$0\" >/dev/null", json},
                           {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(WEXITSTATUS(checked.status), 0) << checked.err << r.out;
  EXPECT_NE(r.out.find("\"燃えないゴミ\""), std::string::npos);  // UTF-8 in a Shift-JIS locale
}

TEST(Stream, TheEditorGetsThePathAsAnArgumentOnly) {
  // A file name a shell would take apart, and an editor that writes down
  // what it was given.
  const std::string dir = temp_path("edit");
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/my plan; $(touch pwned) `touch pwned2`.dat";
  std::ofstream(path) << "sun,a\n";
  const std::string editor = dir + "/editor.sh";
  std::ofstream(editor) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/given\"\n";
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  auto r = run_piped({MEKURI_BINARY, "--edit", path},
                     {"PATH=/usr/bin:/bin", "VISUAL=" + editor, "LANG=C.UTF-8"});
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
  std::ifstream given(dir + "/given");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(given), {}), path);
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));

  auto missing = run_piped({MEKURI_BINARY, "--edit", path},
                           {"PATH=/usr/bin:/bin", "VISUAL=/nonexistent/editor", "LANG=C.UTF-8"});
  EXPECT_EQ(WEXITSTATUS(missing.status), 1);
  EXPECT_NE(missing.err.find("mekuri: エディタが終了コード 127"), std::string::npos) << missing.err;
}

TEST(Stream, FailedOutputIsNoSuccess) {
  // The digest's status 1; the machine forms' 2, as grep's.
  for (const auto& [form, expected] : {std::pair<std::string, int>{"-m", 1}, {"--json", 2}}) {
    SCOPED_TRACE(form);
    auto r =
        run_piped({MEKURI_BINARY, form, temp_file("full.dat", "sun,a\n")}, plain_env, "/dev/full");
    EXPECT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), expected);
    EXPECT_NE(r.err.find("mekuri:"), std::string::npos);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  }
}

// Twenty --edit started at once where there is no schedule yet: every one
// opens the one file, which holds the sample whole.
TEST(Stream, EditsStartedAtOnceShareOneWholeFile) {
  const std::string home = temp_path("racing-home");
  std::filesystem::create_directories(home);
  const std::string env_home = "XDG_CONFIG_HOME=" + home;
  std::vector<pid_t> pids;
  for (int i = 0; i < 20; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      // The editor only looks: the file it is given must be whole.
      const char* env[] = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", env_home.c_str(),
                           "VISUAL=grep -q 書き方", nullptr};
      execle(MEKURI_BINARY, MEKURI_BINARY, "--edit", static_cast<char*>(nullptr), env);
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    pids.push_back(pid);
  }
  for (const pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(home + "/mekuri")) {
    left.push_back(entry.path().filename());
  }
  EXPECT_EQ(left, std::vector<std::string>{"mekuri.dat"});
  std::filesystem::remove_all(home);
}

// /dev/zero is one line without end: every form reads it until Ctrl-C,
// which ends the run at once.
TEST(Stream, AnEndlessFileStopsAtCtrlCInEveryForm) {
  for (const char* form : {"-m", "--check", "--next", "--json"}) {
    SCOPED_TRACE(form);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(MEKURI_BINARY, MEKURI_BINARY, form, "--at=2026-12-20T10:20", "/dev/zero",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    usleep(200 * 1000);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "it ended by itself";
    kill(pid, SIGINT);
    // Give it a second to die of the signal.
    pid_t done = 0;
    for (int i = 0; i < 100 && done == 0; ++i) {
      usleep(10 * 1000);
      done = waitpid(pid, &status, WNOHANG);
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "Ctrl-C did not stop it";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  }
}

TEST(Stream, ScheduleBesideTheProgramAndKeyWaitWithoutATerminal) {
  const std::string dir = temp_path("beside");
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(MEKURI_BINARY, dir + "/mekuri",
                             std::filesystem::copy_options::overwrite_existing);
  auto missing = run_piped({dir + "/mekuri"}, plain_env);
  EXPECT_EQ(missing.out, "ファイルが見つからないわよっ。ﾌﾟﾝﾌﾟﾝ\n");
  EXPECT_EQ(WEXITSTATUS(missing.status), 1);

  std::ofstream(dir + "/mekuri.dat") << "sun,そばにある予定\n";
  // With -k and no terminal at all, the key read meets the end of input.
  auto found = run_piped({dir + "/mekuri", "-k"}, plain_env);
  EXPECT_EQ(WEXITSTATUS(found.status), 0);
  EXPECT_EQ(found.out.find('\r'), std::string::npos);
  EXPECT_EQ(found.out.find("-- more --"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(Stream, AtWithoutFaketimeShowsThatDayAndItsSaying) {
  auto r = run_piped({MEKURI_BINARY, "--at=2026-12-20T10:20", "-c", "-n",
                      temp_file("at.dat", "#2026/12/25,忘年会\nsun@10:45,会議\nmon,ゴミ出し\n")},
                     plain_env);
  EXPECT_EQ(WEXITSTATUS(r.status), 0);
  EXPECT_NE(r.out.find("２０２６／１２／２０（日）  １０：２０  \n"), std::string::npos);
  EXPECT_NE(r.out.find("  2026/12/25\n    忘年会\n"), std::string::npos);
  EXPECT_NE(r.out.find("今日は　会議" + std::string(46, ' ') + "10:45       あと25分\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("明日は　ゴミ出し  \n"), std::string::npos);
  // 10:20:00 UTC on that day is 1797762000: the same saying as under faketime.
  EXPECT_NE(r.out.find("千代乃の今日の一言  猫に今晩お邪魔します\n"), std::string::npos);

  auto bad = run_piped({MEKURI_BINARY, "--at=2026-13-01"}, plain_env);
  EXPECT_EQ(WEXITSTATUS(bad.status), 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.rfind("mekuri: --at の日時「2026-13-01」", 0), 0u) << bad.err;
}

TEST(Stream, ScheduleInTheHomeFolder) {
  const std::string dir = temp_path("home");
  std::filesystem::create_directories(dir + "/bin");
  std::filesystem::create_directories(dir + "/home/.config/mekuri");
  std::filesystem::copy_file(MEKURI_BINARY, dir + "/bin/mekuri",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(dir + "/home/.config/mekuri/mekuri.dat") << "Sun,ホームの予定\n";
  std::vector<std::string> env = plain_env;
  env.push_back("HOME=" + dir + "/home");
  auto r = run_piped({dir + "/bin/mekuri", "--check"}, env);
  EXPECT_EQ(r.out,
            dir +
                "/home/.config/mekuri/mekuri.dat:1: 曜日「Sun」は小文字で「sun」と書いてね。\n"
                "    Sun,ホームの予定\n");
  EXPECT_EQ(WEXITSTATUS(r.status), 1);

  // XDG_CONFIG_HOME wins over HOME; with neither file the message is as ever.
  env.push_back("XDG_CONFIG_HOME=" + dir + "/elsewhere");
  auto none = run_piped({dir + "/bin/mekuri"}, env);
  EXPECT_EQ(none.out, "ファイルが見つからないわよっ。ﾌﾟﾝﾌﾟﾝ\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mekuri::testing

namespace mekuri::testing {
namespace {

// The rows `out` takes on a window `columns` wide: wrapped where the
// terminal wraps, a wide character that does not fit going whole to the
// next row, escapes taking no cell, trailing blanks dropped.
std::vector<std::string> rows_at_width(const std::string& out, int columns) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  const locale_t previous = uselocale(utf8);
  std::vector<std::string> rows(1);
  int cells = 0;
  auto end_row = [&] {
    while (!rows.back().empty() && rows.back().back() == ' ') rows.back().pop_back();
    rows.emplace_back();
    cells = 0;
  };
  for (std::size_t pos = 0; pos < out.size();) {
    const auto byte = static_cast<unsigned char>(out[pos]);
    if (byte == 0x1B) {
      ++pos;
      while (pos < out.size() && !(out[pos] >= 0x40 && out[pos] <= 0x7E && out[pos] != '[')) ++pos;
      ++pos;
      continue;
    }
    if (byte == '\n') {
      end_row();
      ++pos;
      continue;
    }
    const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    wchar_t wc = 0;
    std::mbstate_t state{};
    std::mbrtowc(&wc, out.data() + pos, length, &state);
    const int w = wcwidth(wc);
    if (w > 0 && cells + w > columns) end_row();
    rows.back().append(out, pos, length);
    cells += std::max(w, 0);
    pos += length;
  }
  uselocale(previous);
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// A schedule of `count` entries, from a seed: all weekdays, marked ones (two
// lines each), texts from empty to wider than two rows of 80 columns, with
// full-width characters. Times stand only beside short texts, which on 80
// columns keep them beside as the pipe does.
std::string random_schedule(std::mt19937& rng, int count) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  static const char* const weekdays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  auto text = [&](int i, int longest) {
    std::string t = "e" + std::to_string(i);
    for (int n = pick(0, longest / 4); n > 0; --n) t += pick(0, 3) == 0 ? " 予定" : " abc";
    return t;
  };
  auto time = [&] { return format("%02d:%02d", pick(0, 23), pick(0, 59)); };
  std::string content;
  for (int i = 0; i < count; ++i) {
    const std::string day = weekdays[pick(0, 6)];
    switch (pick(0, 6)) {
      case 0:
        content += day + "," + text(i, 160) + "\n";
        break;
      case 1:
        content += "#" + day + "," + text(i, 160) + "\n";
        break;
      case 2:
        content += format("#2026/%02d/%02d,", pick(1, 12), pick(1, 28)) + text(i, 100) + "\n";
        break;
      case 3:
        content += format("**/%02d,", pick(1, 28)) + text(i, 100) + "\n";
        break;
      case 4:
        content += day + "@" + time() + "," + text(i, 24) + "\n";
        break;
      case 5:
        content += "#" + day + "@" + time() + "," + text(i, 24) + "\n";
        break;
      default:
        content += day + "@" + time() + "-" + time() + "," + text(i, 24) + "\n";
        break;
    }
  }
  return content;
}

// A text with its blanks (spaces, ideographic spaces) and rules ('=') left
// out: what a narrow window shows of it and where its rows break changes
// nothing here. On a window narrower than the week of the calendar, its day
// names are the two-letter ones.
std::string content_of(const std::string& text, int columns) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] == ' ' || text[pos] == '=' || text[pos] == '\n') continue;
    if (text.compare(pos, 3, "\xE3\x80\x80") == 0) {
      pos += 2;
      continue;
    }
    out += text[pos];
  }
  if (columns < 28) {
    const std::string week = "SunMonTueWedThuFriSat";
    for (std::size_t at; (at = out.find(week)) != std::string::npos;) {
      out.replace(at, week.size(), "SuMoTuWeThFrSa");
    }
  }
  return out;
}

// The words the program makes and never splits: times and ranges, the time
// left, 実行中 and 済, the dates and weekdays of the important list, in the
// order they stand.
std::vector<std::string> program_tokens(const std::string& text) {
  static const std::regex token(
      "[0-9]{1,2}:[0-9]{2}(-[0-9]{2}:[0-9]{2}|〜([0-9]{1,2}:[0-9]{2})?)?|あと[0-9:]+分?|実行中|済|"
      "[0-9]{4}/[0-9 *]{2}/[0-9]{2}|[0-9*]{2}/[0-9]{2}|\\((sun|mon|tue|wed|thu|fri|sat)(#.)?\\)");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), token);
       it != std::sregex_iterator(); ++it) {
    found.push_back(it->str());
  }
  return found;
}

// The run's output must all have been on the screen: read at every pause
// (the rows above the prompt, which stands on the bottom row) and at the
// end, a key pressed at each "-- more --". Every page but the last is full,
// so the pauses are as many as the rows past the first page fill or begin
// pages. What the pipe writes is on the screen, the line breaks and blanks
// aside, and each of the program's own words stands whole on one row: no
// row was wider than the window. From 80 columns on, the screen's rows are
// the pipe's wrapped at the window.
void expect_every_row_seen(const std::vector<std::string>& args, int rows, int columns) {
  const std::string out = run_piped(args, terminal_env).out;
  std::string piped;  // its colours left out, as the screen's text has none
  for (std::size_t pos = 0; pos < out.size(); ++pos) {
    if (out[pos] != 0x1B) {
      piped += out[pos];
      continue;
    }
    while (++pos < out.size() && !(out[pos] >= 0x40 && out[pos] <= 0x7E && out[pos] != '[')) {
    }
  }
  PtySession s(args, terminal_env, rows, columns);
  std::vector<std::string> seen;
  int pauses = 0;
  while (s.wait_for_output("-- more --", pauses + 1)) {
    EXPECT_TRUE(s.wait_for_key_read());
    EXPECT_EQ(s.screen_line(rows - 1), "-- more --");
    for (int r = 0; r < rows - 1; ++r) seen.push_back(s.screen_line(r));
    ++pauses;
    s.send(" ");
    if (pauses > 200) break;
  }
  s.wait_exit();
  for (int r = 0; r < rows; ++r) seen.push_back(s.screen_line(r));
  std::vector<std::string> shown;
  for (const auto& row : s.rows()) shown.push_back(PtySession::text_of(row));
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  const std::vector<std::string> expected = columns >= 80 ? rows_at_width(piped, columns) : shown;
  // In order, each row of the output among the rows seen.
  std::size_t at_seen = 0;
  for (const std::string& row : expected) {
    while (at_seen < seen.size() && seen[at_seen] != row) ++at_seen;
    if (at_seen == seen.size()) {
      ADD_FAILURE() << "never seen: " << row << " (of " << expected.size() << " rows, " << pauses
                    << " pauses)";
      break;
    }
    ++at_seen;
  }
  EXPECT_EQ(pauses, (static_cast<int>(expected.size()) - 1) / (rows - 1));
  std::string screen;
  std::vector<std::string> screen_tokens;
  for (const std::string& row : shown) {
    screen += row;
    for (std::string& t : program_tokens(row)) screen_tokens.push_back(std::move(t));
  }
  EXPECT_EQ(content_of(screen, columns), content_of(piped, columns));
  // Under 20 columns a range may wrap; nothing of it is lost.
  if (columns >= 20) {
    EXPECT_EQ(screen_tokens, program_tokens(piped));
  }
}

// What a new user met: the example at 80 x 24 on New Year's Day (38 rows);
// two-line important entries that passed over the page's end; the header,
// the almanac page and the calendar on short windows; the example on narrow
// ones, down to below 20 columns.
TEST(Terminal, NoRowOfTheRunsThatLostThemGoesUnseen) {
  std::string passing_over, untimed;
  for (int day = 2; day <= 5; ++day) passing_over += format("#2027/01/%02d,imp%d\n", day, day);
  untimed = passing_over;
  for (int i = 1; i <= 31; ++i) passing_over += format("2027/01/01@20:00,e%d\n", i);
  for (int i = 1; i <= 6; ++i) untimed += format("fri,e%d\n", i);
  const std::string over = temp_file("passing-over.dat", passing_over);
  const std::string short_window = temp_file("untimed.dat", untimed);
  const std::string at = "--at=2027-01-01T12:05";
  struct {
    std::vector<std::string> args;
    int rows, columns;
  } cases[] = {
      {{at, MEKURI_EXAMPLE}, 24, 80},
      {{at, over}, 24, 80},
      {{at, "--almanac", short_window}, 12, 80},
      {{at, "--almanac", short_window}, 20, 60},
      {{at, "--almanac", short_window}, 10, 30},
      {{at, "--almanac", MEKURI_EXAMPLE}, 20, 60},
      {{at, "--almanac", MEKURI_EXAMPLE}, 10, 30},
      {{at, "--almanac", MEKURI_EXAMPLE}, 8, 20},
      {{at, "--almanac", MEKURI_EXAMPLE}, 8, 15},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {MEKURI_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " " + c.args.back());
    expect_every_row_seen(args, c.rows, c.columns);
  }
}

// The classic screen on every day of a year, each with a schedule of its
// own: a long run, asked for with MEKURI_PAGING_YEAR=1 (it takes about a
// minute), so the default suite stays short.
TEST(Terminal, NoRowGoesUnseenOnAnyDayOfAYear) {
  const char* year_env = std::getenv("MEKURI_PAGING_YEAR");
  if (year_env == nullptr || *year_env == '\0') GTEST_SKIP() << "MEKURI_PAGING_YEAR is not set";
  std::mt19937 rng(20260101);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= month_length(2026, month); ++day) {
      const std::string at =
          format("--at=2026-%02d-%02dT%02d:%02d", month, day, pick(0, 23), pick(0, 59));
      std::vector<std::string> args = {MEKURI_BINARY, at, "-n"};
      if (pick(0, 1)) args.push_back("--almanac");
      args.push_back(temp_file("year.dat", random_schedule(rng, pick(0, 50))));
      SCOPED_TRACE(at);
      expect_every_row_seen(args, 24, 80);
      if (HasFailure()) return;
    }
  }
}

// Random schedules: all weekdays, texts that wrap, two-line important
// entries, --almanac, on window sizes from 20 x 5 to 200 x 60 and on 80 x 24
// on many days of a year. MEKURI_PAGING_CASES sets how many runs (a few
// dozen by default; a few hundred make a long run).
TEST(Terminal, NoRowOfARunGoesUnseen) {
  const char* cases_env = std::getenv("MEKURI_PAGING_CASES");
  const int cases = cases_env != nullptr ? std::atoi(cases_env) : 36;
  std::mt19937 rng(20270101);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int n = 0; n < cases; ++n) {
    // Every third run on the classic screen; the rest from 20 x 5 to
    // 200 x 60, the smallest and the largest first.
    int rows = 24, columns = 80;
    if (n == 1) rows = 5, columns = 20;
    if (n == 2) rows = 60, columns = 200;
    if (n > 2 && n % 3 != 0) rows = pick(5, 60), columns = pick(20, 200);
    const std::string at =
        format("--at=2026-%02d-%02dT%02d:%02d", pick(1, 12), pick(1, 28), pick(0, 23), pick(0, 59));
    std::vector<std::string> args = {MEKURI_BINARY, at, "-n"};
    if (pick(0, 1)) args.push_back("--almanac");
    if (pick(0, 3) == 0) args.push_back("-c");
    if (pick(0, 3) == 0) args.push_back("-j");
    args.push_back(temp_file("random.dat", random_schedule(rng, pick(0, 50))));
    std::string what = std::to_string(columns) + "x" + std::to_string(rows);
    for (std::size_t i = 1; i + 1 < args.size(); ++i) what += " " + args[i];
    SCOPED_TRACE(what);
    expect_every_row_seen(args, rows, columns);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace mekuri::testing
