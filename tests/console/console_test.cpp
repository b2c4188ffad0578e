#include "console/console.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "console/encoding.h"
#include "console/keys.h"
#include "console/pager.h"
#include "console/utf8.h"
#include "support.h"

namespace mekuri {
namespace {

using testing::FakeScreen;

TEST(Console, StreamModePadsToColumnsInDisplayCells) {
  struct {
    const char* what;
    std::string before;
    int column;
    std::string expected;
  } cases[] = {
      {"ascii", "abc", 6, "abc  |"},
      {"full-width counts two", "会議", 8, "会議   |"},
      {"escapes take no cell", "\x1b[31mab\x1b[m", 4, "\x1b[31mab\x1b[m |"},
      {"text up to the column needs no space", "12345", 6, "12345|"},
      {"text reaching the column gets one space", "123456", 6, "123456 |"},
      {"text past the column loses nothing", "1234567", 6, "1234567 |"},
      {"half-width katakana is one", "ﾌﾟﾝ", 6, "ﾌﾟﾝ  |"},
      {"counting restarts after a line feed", "long line\nab", 4, "long line\nab |"},
      // Three-byte characters are read on a short path but for E0 and ED,
      // which may be overlong or surrogates; broken ones count a cell a byte.
      {"full-width latin after EF", "\uFF21", 6, "\uFF21   |"},
      {"a narrow character after E0", "\u0905", 6, "\u0905    |"},
      {"a cut sequence",
       "\xE4\xBC"
       "a",
       6,
       "\xE4\xBC"
       "a  |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeScreen screen;
    screen.console.print(c.before);
    screen.console.move_to_column(c.column);
    screen.console.print("|");
    EXPECT_EQ(screen.text(), c.expected);
  }
}

TEST(Console, StreamModeWritesNoCarriageReturnOrClear) {
  FakeScreen screen;
  screen.console.print("a");
  screen.console.carriage_return();
  screen.console.clear_to_end_of_line();
  screen.console.print("b\n");
  EXPECT_EQ(screen.text(), "ab\n");
}

TEST(Console, TerminalModeMovesWithCarriageReturnAndCursorForward) {
  FakeScreen screen(OutputMode::terminal);
  screen.console.print("会議  ");
  screen.console.move_to_column(59);
  screen.console.clear_to_end_of_line();
  EXPECT_EQ(screen.text(), "会議  \r\x1b[58C\x1b[K");
}

TEST(Console, ShiftJisColumnsFollowTheBytes) {
  FakeScreen screen(OutputMode::stream, "", Encoding::cp932);
  screen.console.print("☆é");  // two bytes each: ☆, and the 〓 that stands for é
  screen.console.move_to_column(6);
  screen.console.print("|");
  EXPECT_EQ(screen.text(), "\x81\x99\x81\xAC |");
}

TEST(Console, KeysAndWaitsSeeEverythingWrittenBefore) {
  FakeScreen screen(OutputMode::terminal, "x");
  screen.console.print("-- more --");
  EXPECT_EQ(screen.console.read_key(), 'x');
  EXPECT_EQ(screen.sink.text, "-- more --");
  EXPECT_EQ(screen.console.read_key(), -1);
}

TEST(Console, AFailedWriteIsReported) {
  FakeScreen screen;
  screen.sink.fail = true;
  screen.console.print("x");
  EXPECT_FALSE(screen.console.flush());
  EXPECT_TRUE(screen.console.failed());
}

TEST(Encoding, OutputEncodingFromLocaleOrEnvironment) {
  struct {
    const char* codeset;
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    Encoding expected;
  } cases[] = {
      {"UTF-8", nullptr, nullptr, nullptr, Encoding::utf8},
      {"SHIFT_JIS", nullptr, nullptr, nullptr, Encoding::cp932},
      {"", "ja_JP.SJIS", nullptr, nullptr, Encoding::cp932},
      {"", "", "ja_JP.Shift_JIS@euro", "C", Encoding::cp932},
      {"", nullptr, nullptr, "ja_JP.windows-31j", Encoding::cp932},
      {"", nullptr, nullptr, "ja_JP.PCK", Encoding::cp932},
      {"", nullptr, nullptr, "ja_JP.CP932", Encoding::cp932},
      {"", nullptr, nullptr, "ja_JP.eucJP", Encoding::utf8},
      {"", nullptr, nullptr, "ja_JP", Encoding::utf8},
      {"", nullptr, nullptr, nullptr, Encoding::utf8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_output_encoding(c.codeset, c.lc_all, c.lc_ctype, c.lang), c.expected)
        << c.codeset << " " << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(Encoding, ShiftJisBytesOfTheProgramsOwnTexts) {
  Cp932Encoder enc;
  const std::pair<const char*, std::string> cases[] = {
      {"〜", "\x81\x60"},      {"☆", "\x81\x99"},          {"１９", "\x82\x50\x82\x58"},
      {"ﾌﾟﾝ", "\xCC\xDF\xDD"}, {"\U0001F600", "\x81\xAC"},  // no room in CP932: 〓
  };
  for (const auto& [utf8, sjis] : cases) {
    std::string out;
    enc.encode(utf8, out);
    EXPECT_EQ(out, sjis) << utf8;
  }
}

TEST(Encoding, ShiftJisFileTextsDecodeToTheProgramsCharacters) {
  Cp932Decoder dec;
  const std::pair<std::string, const char*> cases[] = {
      {"\x81\x60", "〜"},
      {"\x87\x40", "①"},
      {"\x87\x8A", "㈱"},
      // The six that CP932 and the program's own characters disagree on.
      {"\x81\x61", "\u2016"},
      {"\x81\x7C", "\u2212"},
      {"\x81\x91", "\u00A2"},
      {"\x81\x92", "\u00A3"},
      {"\x81\xCA", "\u00AC"},
      {"\x81\x60\x81\x60", "〜〜"},
      // Bytes that make no character: one U+FFFD for a lead byte and its
      // second byte, but an ASCII second byte is kept.
      {"\x82"
       "A",
       "\uFFFDA"},
      {"wed,\x82"
       "Axyz",
       "wed,\uFFFDAxyz"},
      {"\x86\xe3\x81\xab", "\uFFFD↓"},
      {"\x85\x41"
       "B",
       "\uFFFDAB"},
      {"\x83\xbc"
       "A",
       "\uFFFDA"},
      {"a\x80z", "a\uFFFDz"},
      {"\xA0\xFD\xFE\xFF", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\x82", "\uFFFD"},  // a lead byte at the end of the text
  };
  for (const auto& [sjis, utf8] : cases) {
    std::string out;
    dec.decode(sjis, out);
    EXPECT_EQ(out, utf8) << ::testing::PrintToString(sjis);
  }
}

TEST(Encoding, WithoutTheConversionAsciiStaysAndTheRestIsReplaced) {
  Cp932Decoder dec("NO-SUCH-CHARSET");
  EXPECT_FALSE(dec.ok());
  std::string out;
  dec.decode("sun,\x89\xEFx", out);
  EXPECT_EQ(out, "sun,\uFFFD\uFFFDx");
  EXPECT_FALSE(Cp932Encoder("NO-SUCH-CHARSET").ok());
  EXPECT_TRUE(Cp932Encoder().ok());
}

// A Shift-JIS console draws a character as wide as CP932 writes it.
TEST(Encoding, ShiftJisWidthIsTheNumberOfBytes) {
  Cp932Encoder enc;
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    std::string utf8, bytes;
    append_utf8(utf8, cp);
    enc.encode(utf8, bytes);
    ASSERT_EQ(display_width(cp, Encoding::cp932, nullptr), static_cast<int>(bytes.size()))
        << std::hex << static_cast<unsigned>(cp);
  }
}

TEST(Console, ShiftJisPaddingCountsYenAndOverlineAsOne) {
  FakeScreen screen(OutputMode::stream, "", Encoding::cp932);
  screen.console.print("¥‾");
  screen.console.move_to_column(6);
  screen.console.print("|");
  EXPECT_EQ(screen.text(), "\x5C\x7E   |");  // it stood two columns too far left
}

TEST(Keys, AKeyIsAWholeKey) {
  const Encoding utf8 = Encoding::utf8, sjis = Encoding::cp932;
  struct {
    const char* what;
    std::string bytes;  // what the terminal has sent, all at once
    Encoding encoding;
    std::vector<int> keys;
  } cases[] = {
      {"plain keys", "ab\r", utf8, {'a', 'b', 13}},
      {"an arrow is one key", "\x1b[Ax", utf8, {27, 'x'}},
      {"application-mode arrow", "\x1bOBx", utf8, {27, 'x'}},
      {"function key with parameters", "\x1b[15;2~x", utf8, {27, 'x'}},
      {"a lone escape", "\x1b", utf8, {27}},
      {"escape then a key that starts no sequence", "\x1bx", utf8, {27, 'x'}},
      {"two escapes", "\x1b\x1b[A", utf8, {27, 27}},
      {"a sequence cut short", "\x1b[1;", utf8, {27}},
      {"a character from an input method is one key", "\xE3\x81\x82x", utf8, {0xE3, 'x'}},
      {"two bytes and four bytes", "\xC3\xA9\xF0\x9F\x98\x80", utf8, {0xC3, 0xF0}},
      {"a lead byte before ASCII keeps the ASCII", "\xE3x", utf8, {0xE3, 'x'}},
      {"a character cut short", "\xE3\x81", utf8, {0xE3}},
      {"a Shift-JIS character is one key", "\x82\xA0x", sjis, {0x82, 'x'}},
      {"a Shift-JIS trail may be ASCII", "\x83\x41", sjis, {0x83}},
      {"half-width katakana is one byte", "\xB1\xB2", sjis, {0xB1, 0xB2}},
      {"UTF-8 is not read as Shift-JIS", "\xE3\x81\x82", sjis, {0xE3, 0x82}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t pos = 0;
    auto next = [&](bool) { return pos < c.bytes.size() ? (unsigned char)c.bytes[pos++] : -1; };
    int unread = -1;
    std::vector<int> keys;
    for (int key; (key = read_whole_key(next, unread, c.encoding)) >= 0;) keys.push_back(key);
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(Console, RowsAtTheTerminalsWidth) {
  struct {
    const char* what;
    int columns;
    std::string text;  // written from column 1
    int rows;
  } cases[] = {
      {"a short line", 80, "abc", 1},
      {"exactly the width takes one row", 80, std::string(80, 'a'), 1},
      {"one cell more takes two", 80, std::string(81, 'a'), 2},
      {"full-width characters count two", 10, "あいうえおか", 2},
      {"a wide character at the edge goes whole to the next row", 80, std::string(79, 'a') + "あ",
       2},
      {"escapes take no cell", 10, "\x1b[31m" + std::string(10, 'a') + "\x1b[m", 1},
      {"a line feed starts the count again", 10, std::string(10, 'a') + "\n" + std::string(10, 'a'),
       1},
      {"a narrow window", 40, std::string(100, 'a'), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeScreen screen(OutputMode::terminal);
    screen.keys.sizes = {{c.columns, 24}};
    screen.console.refresh_screen_size();
    EXPECT_EQ(screen.console.rows_of(c.text), c.rows);
    // Written, the rows past the first are counted once.
    screen.console.print(c.text + "\n");
    EXPECT_EQ(screen.console.take_wrapped_rows(), c.rows - 1);
    EXPECT_EQ(screen.console.take_wrapped_rows(), 0);
  }
  FakeScreen piped;
  EXPECT_EQ(piped.console.rows_of(std::string(200, 'a')), 1);
}

TEST(Console, ADumbTerminalGetsSpacesForColumns) {
  FakeScreen screen(OutputMode::terminal);
  screen.keys.sizes = {{20, 24}};
  screen.console.refresh_screen_size();
  screen.console.set_cursor_moves(false);
  screen.console.print("会議");
  screen.console.move_to_column(8);
  screen.console.print("|");
  screen.console.carriage_return();
  screen.console.clear_to_end_of_line();
  screen.console.print("x");
  EXPECT_EQ(screen.text(), "会議   |\r" + std::string(19, ' ') + "\rx");
}

TEST(Console, APromptIsDrawnAgainOnlyOnATerminal) {
  FakeScreen screen(OutputMode::terminal, "ab");
  screen.console.read_key("-- more --");
  EXPECT_EQ(screen.keys.last_redraw, "\r\x1b[K-- more --");
  screen.console.read_key();
  EXPECT_EQ(screen.keys.last_redraw, "");
  FakeScreen piped(OutputMode::stream, "a");
  piped.console.read_key("-- more --");
  EXPECT_EQ(piped.keys.last_redraw, "");
}

TEST(Pager, PausesOnlyWhenACheckSeesAMultipleOf23) {
  FakeScreen screen(OutputMode::terminal, "ab");
  Pager pager(screen.console, true, 22);
  pager.pass_unlisted_lines();
  EXPECT_EQ(screen.keys.reads, 0);
  pager.end_line(2);  // 24: the check jumps over 23
  EXPECT_EQ(screen.keys.reads, 0);
  EXPECT_TRUE(pager.end_line(22));  // 46
  EXPECT_EQ(screen.keys.reads, 1);
  EXPECT_EQ(pager.line_count(), 47);
  EXPECT_EQ(screen.text(), "\r\x1b[K-- more --\r\x1b[K　　　　");
}

TEST(Pager, EachStepChecksWhereItSays) {
  struct {
    const char* what;
    int start;
    std::function<void(Pager&)> steps;
    int pauses;
    int count;  // the prompt's line included
  } cases[] = {
      {"count: no check", 22, [](Pager& p) { p.count(1); }, 0, 23},
      {"end_line: the check after the line", 22, [](Pager& p) { p.end_line(); }, 1, 24},
      {"end_line of two jumps over 23", 22, [](Pager& p) { p.end_line(2); }, 0, 24},
      {"begin_line: the check before the line", 22, [](Pager& p) { p.begin_line(); }, 0, 23},
      {"begin_line on 23 pauses before the line", 23, [](Pager& p) { p.begin_line(); }, 1, 25},
      {"count, then the next check pauses", 22,
       [](Pager& p) {
         p.count(1);
         p.pass_unlisted_lines();
       },
       1, 24},
      {"of checks at one count only the first pauses", 23,
       [](Pager& p) {
         p.pass_unlisted_lines();
         p.pass_unlisted_lines();
       },
       1, 24},
      {"checks after a line's own see its count", 22,
       [](Pager& p) {
         p.end_line();
         p.pass_unlisted_lines();
         p.pass_unlisted_lines();
       },
       1, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeScreen screen(OutputMode::terminal, "abc");
    Pager pager(screen.console, true, c.start);
    c.steps(pager);
    EXPECT_EQ(screen.keys.reads, c.pauses);
    EXPECT_EQ(pager.line_count(), c.count);
  }
}

TEST(Pager, PagesFollowTheWindow) {
  struct {
    const char* what;
    std::deque<ScreenSize> sizes;  // as asked: at the start, then after each pause
    int start;
    std::function<void(Pager&, Console&)> steps;
    int pauses;
    int count;
  } cases[] = {
      {"a taller window pauses at its height less one",
       {{80, 40}},
       22,
       [](Pager& p, Console&) {
         p.end_line();  // 23: no pause on this page
         p.end_line(16);
       },
       1,
       40},
      {"a resize counts from the next page",
       {{80, 24}, {80, 40}},
       22,
       [](Pager& p, Console&) {
         p.end_line();    // 23 pauses; the new size is asked
         p.end_line(22);  // 46 is no end of a page of 39
         p.end_line(16);  // 62 is
       },
       2,
       63},
      {"a size that cannot be read is 80 x 24",
       {{0, 0}},
       22,
       [](Pager& p, Console&) { p.end_line(); },
       1,
       24},
      {"a window of one row still pages",
       {{80, 1}},
       4,
       [](Pager& p, Console&) {
         p.end_line();
         p.end_line();
       },
       2,
       8},
      {"a line wider than the window counts its rows",
       {},
       20,
       [](Pager& p, Console& c) {
         c.print(std::string(100, 'a') + "\n");
         p.end_line();  // 20 + 2 rows
         c.print(std::string(80, 'a') + "\n");
         p.end_line();  // 23: the width itself is one row
       },
       1,
       24},
      {"an entry that would run past the page pauses before it",
       {},
       21,
       [](Pager& p, Console&) { p.make_room(1, 3); },
       1,
       22},
      {"one that fits does not", {}, 20, [](Pager& p, Console&) { p.make_room(1, 3); }, 0, 20},
      {"lines that do not wrap keep their checks",
       {},
       22,
       [](Pager& p, Console&) { p.make_room(2, 2); },
       0,
       22},
      {"one taller than a page at the top of one",
       {},
       22,
       [](Pager& p, Console&) {
         p.end_line();  // 23 pauses
         p.make_room(1, 30);
       },
       1,
       24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeScreen screen(OutputMode::terminal, "abc");
    screen.keys.sizes = c.sizes;
    Pager pager(screen.console, true, c.start);
    c.steps(pager, screen.console);
    EXPECT_EQ(screen.keys.reads, c.pauses);
    EXPECT_EQ(pager.line_count(), c.count);
  }
}

TEST(Pager, NeverPausesWhenOff) {
  FakeScreen screen(OutputMode::terminal, "a");
  Pager pager(screen.console, false, 23);
  EXPECT_FALSE(pager.pass_unlisted_lines());
  EXPECT_EQ(pager.line_count(), 23);
  EXPECT_EQ(screen.keys.reads, 0);
}

// A zone's offset at a wall-clock time, from its offsets at instants: a
// skipped time gets the offset before the change, a repeated one its first
// coming's.
TEST(Zone, TheOffsetOfAWallClockTime) {
  const Zone& london = testing::london_zone();
  struct {
    const char* what;
    DayRecord local;
    long offset;
  } cases[] = {
      {"winter", make_day(2026, 1, 10, 12, 0), 0},
      {"before the spring gap", make_day(2026, 3, 29, 0, 59), 0},
      {"in the gap", make_day(2026, 3, 29, 1, 30), 0},
      {"after the gap", make_day(2026, 3, 29, 2, 0), 3600},
      {"twice in autumn: the first coming", make_day(2026, 10, 25, 1, 30), 3600},
      {"after the overlap", make_day(2026, 10, 25, 2, 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(london.utc_offset_at(c.local), c.offset);
  }
  const DayRecord summer = london.local_time(wall_seconds(make_day(2026, 7, 1, 11, 0)));
  EXPECT_EQ(summer.hour, 12);
  EXPECT_EQ(london.instant_of(make_day(2026, 7, 1, 12, 0)),
            wall_seconds(make_day(2026, 7, 1, 11, 0)));
  EXPECT_EQ(london.name(), "Europe/London");
  EXPECT_EQ(Zone().name(), "");
}

}  // namespace
}  // namespace mekuri
