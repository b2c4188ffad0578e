/*
 * Checks, byte for byte, what comes out when text goes through the console as a stream or a
 * terminal, in UTF-8 or Shift-JIS. Most tests build a FakeScreen, which supplies waiting keys and
 * window sizes and gathers the output, then write through its console and compare the text. The
 * pager tests wrap such a screen in Paged, which folds each prompt into a bar so that page breaks
 * can be read off the string. Key reading, the encoders and decoders, and a zone's offsets are
 * tested by direct calls, without a screen.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "console/encoding.h"
#include "console/keys.h"
#include "console/pager.h"
#include "console/utf8.h"
#include "support.h"

namespace mekuri {
namespace {

using testing::FakeScreen;

// Columns count from 1. "abc" leaves the cursor at column 4, so two spaces bring the bar to column
// 6; "会議" takes four cells, so three spaces reach column 8. Where the column is already taken, one
// space still keeps the two texts apart.
TEST(Console, StreamModePadsToColumnsInDisplayCells) {
  struct {
    const char* what;
    // Some literals below are split after a hex escape: an "a" straight after \xBC would be read
    // as one more digit of the escape.
    std::string before;
    int column;
    // The bar printed last shows where the next character lands, and makes the spaces before it
    // visible.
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
    // A new screen for each case, so that counting starts at column 1 again.
    FakeScreen screen;
    screen.console.print(c.before);
    screen.console.move_to_column(c.column);
    screen.console.print("|");
    EXPECT_EQ(screen.text(), c.expected);
  }
}

// Rows broken between pieces only: a gap is dropped where a row breaks, a
// piece wider than the row stands alone, escapes take no cell.
TEST(Console, PiecesBreakOnlyBetweenThemselves) {
  struct {
    const char* what;
    // A piece is its gap and then its text. The gap is written only when the piece stays on the
    // row of the one before it.
    std::vector<RowPiece> pieces;
    // The gap counts towards the width: 旧暦, a full-width space and 仏滅 are 4 + 2 + 4 cells, which
    // fit in 10 columns but break at 9.
    int columns;
    // Put in front of a piece that begins a new row; the first row does not get it.
    const char* indent;
    std::string rows;
  } cases[] = {
      {"all fit", {{"", "ab"}, {"  ", "cd"}}, 6, "", "ab  cd"},
      {"one cell short", {{"", "ab"}, {"  ", "cd"}}, 5, "", "ab\ncd"},
      {"wide characters", {{"", "旧暦"}, {"　", "仏滅"}}, 9, "", "旧暦\n仏滅"},
      {"exactly the width", {{"", "旧暦"}, {"　", "仏滅"}}, 10, "", "旧暦　仏滅"},
      {"indent after a break",
       {{"", "  (sat#3)"}, {"  ", "10:00〜12:00"}},
       20,
       "  ",
       "  (sat#3)\n  10:00〜12:00"},
      {"wider than a row", {{"", "a"}, {" ", "bcdefgh"}, {" ", "i"}}, 4, "", "a\nbcdefgh\ni"},
      {"colours take no cell", {{"", "\x1b[31m日\x1b[m"}, {" ", "x"}}, 4, "", "\x1b[31m日\x1b[m x"},
      {"nothing", {}, 10, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeScreen screen(OutputMode::terminal);
    EXPECT_EQ(screen.console.fit_pieces(c.pieces, c.columns, c.indent), c.rows);
  }
}

// Both calls leave no bytes in a stream, where nothing can be redrawn and control bytes would only
// end up among the text, so "a" and "b" stand side by side.
TEST(Console, StreamModeWritesNoCarriageReturnOrClear) {
  FakeScreen screen;
  screen.console.print("a");
  screen.console.carriage_return();
  screen.console.clear_to_end_of_line();
  screen.console.print("b\n");
  EXPECT_EQ(screen.text(), "ab\n");
}

// The move does not depend on the width of the text before it: it returns to column 1 and goes
// forward 59 - 1 = 58 cells. Nothing already on the row is overwritten, as it would be by spaces.
TEST(Console, TerminalModeMovesWithCarriageReturnAndCursorForward) {
  FakeScreen screen(OutputMode::terminal);
  screen.console.print("会議  ");
  screen.console.move_to_column(59);
  screen.console.clear_to_end_of_line();
  EXPECT_EQ(screen.text(), "会議  \r\x1b[58C\x1b[K");
}

// The width is that of the bytes sent, not of the character asked for. Two characters of two bytes
// fill columns 1 to 4, so one space brings the bar to column 6.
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
  // The sink is looked at directly, since the point is that read_key() has already delivered the
  // prompt; a user would otherwise be waiting in front of an unfinished screen.
  EXPECT_EQ(screen.sink.text, "-- more --");
  // The only waiting key is used up, and the end of input is reported as -1.
  EXPECT_EQ(screen.console.read_key(), -1);
}

TEST(Console, AFailedWriteIsReported) {
  FakeScreen screen;
  screen.sink.fail = true;
  screen.console.print("x");
  // flush() reports the sink's refusal, and failed() still tells of it afterwards.
  EXPECT_FALSE(screen.console.flush());
  EXPECT_TRUE(screen.console.failed());
}

// With an empty codeset the locale variables are tried in the order LC_ALL, LC_CTYPE, LANG, and an
// empty one is passed over like an unset one. In the fourth case LC_CTYPE therefore wins over
// LANG's "C", and its "@euro" is ignored. A charset that is not a Shift-JIS name, or none at all,
// gives UTF-8.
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

// CP932's usual table gives U+FF0D for 81 7C, but the program writes U+2212, so the decoder must
// return the program's own form or equal texts would not compare equal. In the broken texts, 86 E3
// is a pair without a character and becomes one U+FFFD, after which 81 AB is read afresh as ↓; 85
// 41 also gives one U+FFFD but keeps its "A".
TEST(Encoding, ShiftJisFileTextsDecodeToTheProgramsCharacters) {
  // One decoder serves all the cases, so a broken text must leave nothing behind that changes the
  // next.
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

// An unknown charset name leaves the decoder usable. Each byte beyond ASCII then becomes its own
// U+FFFD, so 89 EF gives two, where the real conversion would make one character of the pair.
TEST(Encoding, WithoutTheConversionAsciiStaysAndTheRestIsReplaced) {
  Cp932Decoder dec("NO-SUCH-CHARSET");
  EXPECT_FALSE(dec.ok());
  std::string out;
  dec.decode("sun,\x89\xEFx", out);
  EXPECT_EQ(out, "sun,\uFFFD\uFFFDx");
  EXPECT_FALSE(Cp932Encoder("NO-SUCH-CHARSET").ok());
  // The default conversion must exist on the machine running the tests; the other Shift-JIS cases
  // rely on it.
  EXPECT_TRUE(Cp932Encoder().ok());
}

// A Shift-JIS console draws a character as wide as CP932 writes it.
TEST(Encoding, ShiftJisWidthIsTheNumberOfBytes) {
  Cp932Encoder enc;
  // Everything beyond ASCII up to U+FFFF. Surrogates are skipped because they are not characters
  // and have no valid UTF-8 form.
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    std::string utf8, bytes;
    append_utf8(utf8, cp);
    enc.encode(utf8, bytes);
    // A character without a place in CP932 is written as the two bytes of 〓 and so must count two
    // cells. The assertion stops at the first mismatch, as one wrong range could otherwise report
    // thousands.
    ASSERT_EQ(display_width(cp, Encoding::cp932, nullptr), static_cast<int>(bytes.size()))
        << std::hex << static_cast<unsigned>(cp);
  }
}

// Each of the two becomes a single byte, so they fill columns 1 and 2 and three spaces follow.
// Counted as two cells each they would get only one space.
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
    // Each key is given by its first byte, and the rest of its sequence is swallowed:
    // "\x1b[15;2~x" is 27 and then 'x'. Bytes left over would otherwise act as keys nobody
    // pressed. Read as Shift-JIS, E3 81 82 is the pair E3 81 and a lone 82, hence two keys.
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
      {"ESC O takes a control byte too", "\x1bO\rx", utf8, {27, 'x'}},
      {"ESC O at the end of what came", "\x1bO", utf8, {27}},
      {"a lead byte of FA to FC (ⅰ, FA 40)", "\xFA\x40x", sjis, {0xFA, 'x'}},
      {"the last lead byte", "\xFC\x4Bx", sjis, {0xFC, 'x'}},
      {"a trail byte of 0x80 (ム, 83 80)", "\x83\x80x", sjis, {0x83, 'x'}},
      {"the last trail byte", "\x81\xFCx", sjis, {0x81, 'x'}},
      {"a lead byte of 0x9F and 0xE0", "\x9F\x40\xE0\x40", sjis, {0x9F, 0xE0}},
      {"a letter with a combining accent", "e\xCC\x81x", utf8, {'e', 'x'}},
      {"kana with a combining voiced mark", "\xE3\x81\x8B\xE3\x82\x99x", utf8, {0xE3, 'x'}},
      {"an emoji with its variation selector (✌️)",
       "\xE2\x9C\x8C\xEF\xB8\x8Fx",
       utf8,
       {0xE2, 'x'}},
      {"a selector of the supplement (U+E0100)",
       "\xE8\xBE\xBB\xF3\xA0\x84\x80x",
       utf8,
       {0xE8, 'x'}},
      {"a zero-width joiner sequence (👨‍👩)",
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9x",
       utf8,
       {0xF0, 'x'}},
      {"a skin tone (👍🏽)", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDx", utf8, {0xF0, 'x'}},
      {"a subdivision flag's tags",
       "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xBFx",
       utf8,
       {0xF0, 'x'}},
      {"a flag is two regional indicators, and two flags two keys",
       "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5",
       utf8,
       {0xF0, 0xF0}},
      {"the character after a joined one is the next key",
       "e\xCC\x81\xE3\x81\x82",
       utf8,
       {'e', 0xE3}},
      {"a control takes nothing after it", "\r\xCC\x81", utf8, {13, 0xCC}},
      {"a mark cut short is the next key's", "e\xCC", utf8, {'e', 0xCC}},
      {"Shift-JIS has no marks to join", "a\x81\x4A", sjis, {'a', 0x81}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t pos = 0;
    // The cast matters where char is signed: 0xE3 would come out negative and look like the end of
    // input, which is -1.
    auto next = [&](bool) { return pos < c.bytes.size() ? (unsigned char)c.bytes[pos++] : -1; };
    // Holds bytes that were read but belong to a later key, so it must outlive the single call.
    // For E3 followed by 'x', the 'x' is no continuation byte and has to come back as the next
    // key.
    std::string unread;
    std::vector<int> keys;
    for (int key; (key = read_whole_key(next, unread, c.encoding)) >= 0;) keys.push_back(key);
    EXPECT_EQ(keys, c.keys);
  }
}

// The values stand on both sides of the edges of the joining ranges, such as U+036F, U+FE0F and
// U+FE10. A regional indicator (U+1F1EF) answers false although two of them make one key above:
// whether it joins depends on how many came before, which a single code point cannot tell.
TEST(Keys, WhatJoinsTheCharacterBeforeIt) {
  const std::pair<char32_t, bool> cases[] = {
      {U'a', false},    {0x02FF, false},  {0x0300, true},   {0x036F, true},   {0x3099, true},
      {0x309A, true},   {0x200C, false},  {0x200D, true},   {0xFDFF, false},  {0xFE00, true},
      {0xFE0F, true},   {0xFE10, false},  {0xE00FF, false}, {0xE0100, true},  {0xE01EF, true},
      {0xE01F0, false}, {0x1F3FA, false}, {0x1F3FB, true},  {0x1F3FF, true},  {0x1F400, false},
      {0xE001F, false}, {0xE0020, true},  {0xE007F, true},  {0xE0080, false}, {0x1F1EF, false},
  };
  for (auto [cp, joins] : cases) {
    EXPECT_EQ(joins_previous(cp), joins) << std::hex << static_cast<unsigned>(cp);
  }
}

// What a Pager on a window of `columns` x `rows` makes of `write`: its bytes
// with each prompt as "|", and the pauses.
struct Paged {
  // The twenty waiting keys answer the pauses, so a case should not need more than that.
  Paged(std::deque<ScreenSize> sizes, const std::function<void(Console&)>& write,
        bool cursor_moves = true)
      : screen(OutputMode::terminal, std::string(20, 'k')) {
    // Set before the Pager is made, because it asks for the window's size at its start.
    screen.keys.sizes = std::move(sizes);
    screen.console.set_cursor_moves(cursor_moves);
    {
      // The inner block ends the Pager before the output is read, and the pauses are fetched while
      // it still exists.
      Pager pager(screen.console, true);
      write(screen.console);
      pauses = pager.pauses();
    }
    const std::string written = screen.text();
    // The prompt clears its row before and after itself. Only this exact form is folded into a
    // bar; a terminal without cursor moves writes another, which stays in the text as it is.
    const std::string_view prompt = "\r\x1b[K-- more --\r\x1b[K";
    for (std::size_t from = 0;;) {
      const std::size_t at = written.find(prompt, from);
      // Copies what stands between two prompts, or the whole rest after the last one: output
      // "c\n", prompt, "d" becomes "c\n|d".
      text.append(written, from, at == std::string::npos ? std::string::npos : at - from);
      if (at == std::string::npos) break;
      text += '|';
      from = at + prompt.size();
    }
  }
  FakeScreen screen;
  std::string text;
  int pauses = 0;
};

TEST(Pager, PausesBeforeTheRowThatWouldPushAnUnseenOneAway) {
  // Makes a writer that prints one string. The string is captured by value because the parameter
  // is gone by the time the writer runs.
  auto text = [](std::string t) { return [t](Console& c) { c.print(t); }; };
  const std::string x10(10, 'x');
  struct {
    const char* what;
    // Columns, then rows. One row is kept for the prompt, so {10, 4} gives pages of three rows,
    // and {10, 3} followed by {10, 5} gives a page of two and then one of four. A window of one
    // row still gets a page of one.
    std::deque<ScreenSize> sizes;  // as asked: at the start, then after each pause
    std::function<void(Console&)> write;
    // A pause comes only when something needs a row beyond the page, so output that just fills it
    // ends without a prompt. Where "\r\n" stands before the bar and the text has none, the pager
    // added it: a row filled to its edge leaves the cursor there, and the prompt's own clearing
    // would wipe that row.
    std::string expected;
  } cases[] = {
      {"a full page with nothing after it", {{10, 4}}, text("a\nb\nc\n"), "a\nb\nc\n"},
      {"a row past the page", {{10, 4}}, text("a\nb\nc\nd"), "a\nb\nc\n|d"},
      {"a blank row past the page", {{10, 4}}, text("a\nb\nc\n\nd"), "a\nb\nc\n|\nd"},
      {"a colour set past the page belongs below it",
       {{10, 4}},
       text("a\nb\nc\n\x1b[31md"),
       "a\nb\nc\n|\x1b[31md"},
      {"exactly the width is one row",
       {{10, 4}},
       text("a\nb\n" + x10 + "\nd"),
       "a\nb\n" + x10 + "\n|d"},
      {"a wrapped row counts",
       {{10, 4}},
       text("a\n" + x10 + "yy\nc\nd"),
       "a\n" + x10 + "yy\n|c\nd"},
      {"a text taller than a page is split at the edge, the full row kept whole",
       {{10, 3}},
       text(x10 + x10 + x10 + "y"),
       x10 + x10 + "\r\n|" + x10 + "y"},
      {"full-width characters take two cells",
       {{10, 3}},
       text("a\nあいうえおか"),
       "a\nあいうえお\r\n|か"},
      {"a wide character at the edge goes whole below",
       {{10, 3}},
       text("a\n" + std::string(9, 'x') + "あ"),
       "a\n" + std::string(9, 'x') + "\r\n|あ"},
      {"escapes and combining marks take no cell",
       {{10, 3}},
       text("a\n\x1b[1m" + std::string(9, 'x') + "e\u0301\x1b[m\nb"),
       "a\n\x1b[1m" + std::string(9, 'x') + "e\u0301\x1b[m\n|b"},
      {"a colour open at the page's end is closed for the prompt and set again",
       {{10, 3}},
       text("a\n\x1b[31m" + x10 + "yy\x1b[m"),
       "a\n\x1b[31m" + x10 + "\x1b[m\r\n|\x1b[31myy\x1b[m"},
      {"the column the output stood in is kept",
       {{10, 3}},
       [](Console& c) {
         c.print("a\nb\n");
         // The move is written before the pause, and the prompt then takes the cursor back to
         // column 1. The forward move must be repeated after it, or "t" would land at the left
         // edge.
         c.move_to_column(5);
         c.print("t");
       },
       "a\nb\n\r\x1b[4C|\x1b[4Ct"},
      {"the next page is the window's, read again",
       {{10, 3}, {10, 5}},
       text("1\n2\n3\n4\n5\n6\n7\n8"),
       "1\n2\n|3\n4\n5\n6\n|7\n8"},
      {"a size that cannot be read is 80 x 24",
       {{0, 0}},
       text(std::string(23, '\n') + "z"),
       std::string(23, '\n') + "|z"},
      {"a window of one row still shows every row", {{10, 1}}, text("a\nb\nc"), "a\n|b\n|c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Paged paged(c.sizes, c.write);
    EXPECT_EQ(paged.text, c.expected);
    // The texts contain no bar of their own, so the bars expected are the pauses expected.
    EXPECT_EQ(paged.pauses,
              static_cast<int>(std::count(c.expected.begin(), c.expected.end(), '|')));
  }
}

TEST(Pager, ADumbTerminalGetsThePromptClearedWithBlanks) {
  Paged paged(
      {{10, 3}},
      [](Console& c) {
        c.print("a\nb\n");
        c.move_to_column(4);
        c.print("t");
      },
      false);
  // One less than the window's ten columns, since a blank in the last cell could make the terminal
  // wrap.
  const std::string blanks(9, ' ');
  // The three spaces that lead to column 4 come after the prompt is cleared, with the "t" they
  // belong to.
  EXPECT_EQ(paged.text, "a\nb\n\r" + blanks + "\r-- more --\r" + blanks + "\r   t");
  EXPECT_EQ(paged.pauses, 1);
}

TEST(Console, ADumbTerminalGetsSpacesForColumns) {
  FakeScreen screen(OutputMode::terminal);
  screen.keys.sizes = {{20, 24}};
  // Makes the console take up the 20 columns set above, on which the number of clearing blanks
  // depends.
  screen.console.refresh_screen_size();
  screen.console.set_cursor_moves(false);
  screen.console.print("会議");
  screen.console.move_to_column(8);
  screen.console.print("|");
  screen.console.carriage_return();
  screen.console.clear_to_end_of_line();
  screen.console.print("x");
  // 会議 ends at column 4 and three spaces lead to column 8. Clearing writes 19 blanks, one short of
  // the width, and returns to column 1 so that "x" starts the row.
  EXPECT_EQ(screen.text(), "会議   |\r" + std::string(19, ' ') + "\rx");
}

TEST(Console, APromptIsDrawnAgainOnlyOnATerminal) {
  FakeScreen screen(OutputMode::terminal, "ab");
  screen.console.read_key("-- more --");
  // The text for drawing again clears the row first, so that it replaces whatever is there.
  EXPECT_EQ(screen.keys.last_redraw, "\r\x1b[K-- more --");
  // A read without a prompt must empty the redraw text, or the earlier prompt could reappear
  // during an unrelated wait.
  screen.console.read_key();
  EXPECT_EQ(screen.keys.last_redraw, "");
  FakeScreen piped(OutputMode::stream, "a");
  piped.console.read_key("-- more --");
  EXPECT_EQ(piped.keys.last_redraw, "");
}

TEST(Pager, NeverPausesWhenOffOrOnAStream) {
  for (bool terminal : {true, false}) {
    FakeScreen screen(terminal ? OutputMode::terminal : OutputMode::stream, "a");
    screen.keys.sizes = {{10, 3}};
    // -m on a terminal; a stream never pauses, whatever it is asked.
    Pager pager(screen.console, !terminal);
    // Far more than three rows hold, so a working pager would have to pause many times.
    screen.console.print(std::string(100, '\n') + std::string(100, 'x'));
    // Counting the reads shows that no key was even asked for; the waiting "a" would otherwise
    // hide a pause.
    EXPECT_EQ(screen.keys.reads, 0);
    EXPECT_EQ(screen.text(), std::string(100, '\n') + std::string(100, 'x'));
  }
}

// A zone's offset at a wall-clock time, from its offsets at instants: a
// skipped time gets the offset before the change, a repeated one its first
// coming's.
TEST(Zone, TheOffsetOfAWallClockTime) {
  const Zone& london = testing::london_zone();
  struct {
    const char* what;
    // The clock in London goes from 1:00 to 2:00 on 29 March 2026, so 1:30 does not exist that
    // day; on 25 October it goes from 2:00 back to 1:00, so 1:30 comes twice.
    DayRecord local;
    // Seconds ahead of UTC.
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
  // wall_seconds() of 11:00 serves as the instant 11:00 UTC. Summer's 3600 seconds make it 12:00
  // in London, and instant_of() must lead back to the same instant.
  const DayRecord summer = london.local_time(wall_seconds(make_day(2026, 7, 1, 11, 0)));
  EXPECT_EQ(summer.hour, 12);
  EXPECT_EQ(london.instant_of(make_day(2026, 7, 1, 12, 0)),
            wall_seconds(make_day(2026, 7, 1, 11, 0)));
  EXPECT_EQ(london.name(), "Europe/London");
  EXPECT_EQ(Zone().name(), "");
}

}  // namespace
}  // namespace mekuri
