#pragma once
// The one door to the user's screen and keyboard. Sections write UTF-8 text
// and a few cursor operations here; the console encodes the text, keeps the
// column for stream output, buffers, and hands bytes to a sink.

#include <locale.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "console/encoding.h"

namespace mekuri {

// Where encoded bytes go: standard output in the program, a string in tests.
class Sink {
 public:
  virtual ~Sink() = default;
  // False when the bytes could not all be written.
  virtual bool write(std::string_view bytes) = 0;
};

// The terminal's window in cells. Where it cannot be read, the classic
// screen's 80 x 24.
struct ScreenSize {
  int columns = 80;
  int rows = 24;
};

// Keys and waits, the program's only input besides its files, and the size
// of the window the keys come from.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // One key: its first byte, 0..255, or -1 when there is no more input.
  // `redraw` is written again to the screen if the program is stopped and
  // continued during the wait (empty: nothing to draw).
  virtual int read_key(std::string_view redraw) = 0;
  virtual void sleep_seconds(int seconds) = 0;
  // Asked when paging starts and after every pause, so a resize counts from
  // the next page on.
  virtual ScreenSize screen_size() { return {}; }
};

// Where terminal output is divided into pages: told before a row would be
// written that pushes a row not yet seen off the top of the window.
class PageBreaks {
 public:
  virtual ~PageBreaks() = default;
  // The page is full, and the cursor stands at column 1 of the row below
  // it, which is empty: the prompt goes there, and is erased before this
  // returns. The result is the rows of the next page, whose first row is
  // the prompt's.
  virtual int page_full() = 0;
};

// Display columns a code point takes in the given output encoding; with a
// null locale the process's own (UTF-8) locale gives the width.
int display_width(char32_t cp, Encoding encoding, locale_t utf8_locale);

// A text that may share a row with the ones before it: `gap` stands before it
// on a shared row and is dropped where a row breaks before it.
struct RowPiece {
  std::string_view gap;
  std::string_view text;
};

// Terminal: escapes for cursor work and pauses. Stream: output for a file or
// a pipe, where cursor moves become spaces and nothing waits for a key.
enum class OutputMode { terminal, stream };

class Console {
 public:
  Console(Sink& sink, KeySource& keys, OutputMode mode, Encoding encoding);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Terminal output only: false where the terminal cannot move the cursor
  // (TERM dumb or unset); columns are then reached with spaces and a line
  // is cleared with them.
  void set_cursor_moves(bool moves) { cursor_moves_ = moves; }

  void print(std::string_view utf8);
  // A text whose width the caller knows: `cells` columns, no line feed, no
  // escape sequence (a fixed indent, digits of a time).
  void print_cells(std::string_view utf8, int cells);
  // Bytes as they are, whatever the output encoding: for a format that is
  // UTF-8 by its own definition (JSON). They take no part in the columns.
  void print_bytes(std::string_view bytes);
  void carriage_return();
  // Moves to `column` (counted from 1) of the row on which the cursor stands.
  void move_to_column(int column);
  void clear_to_end_of_line();
  // Flushes what was written first, so the user sees it before any wait.
  // A `prompt` (ASCII) is drawn again, on a line of its own, if the program
  // is stopped and continued during the wait.
  int read_key(std::string_view prompt = {});
  void sleep_seconds(int seconds);

  // False once a write to the sink has failed.
  bool flush();
  bool failed() const { return failed_; }
  OutputMode mode() const { return mode_; }
  // The column (from 1) the next character goes to, on its line as written:
  // a line wider than the screen counts on past its width.
  int column() const { return column_; }

  // The column the next character would go to after `utf8`.
  int column_after(std::string_view utf8);

  // The columns a layout may fill: the window's on a terminal; on a stream,
  // which knows no width, the classic screen's 80. The one place sections
  // learn the width from.
  int layout_columns() const { return mode_ == OutputMode::terminal ? size_.columns : 80; }
  // The cells `utf8` takes on a row of its own (escapes take none).
  int cells(std::string_view utf8);
  // The pieces on as few rows of `columns` cells as they fit on, broken only
  // between pieces, each row after the first begun with `indent`; a piece
  // wider than a row stands on a row of its own and wraps there. No line
  // feed at the end.
  std::string fit_pieces(std::span<const RowPiece> pieces, int columns,
                         std::string_view indent = {});

  // The window's size, read again; rows are counted at its width from here.
  ScreenSize refresh_screen_size();
  // Terminal output: pages of `rows` rows from the cursor's row on, each
  // ended by `breaks` before the output goes past it; every row counts as
  // the screen shows it, wrapped at the window's width. Null: no pages.
  void set_page_breaks(PageBreaks* breaks, int rows);

 private:
  void emit(std::string_view utf8);
  // Terminal output: steps `row_cell_` over the text as the terminal wraps
  // it, and counts the rows of the page; before the output would go past
  // the page, what came before is written and the page ended.
  void write_rows(std::string_view utf8);
  // The page is full: the prompt below it, then the cursor back in the
  // column the output stood in, in the colours it was written in.
  void turn_page(bool wrapped);
  void note_escape_byte(unsigned char byte);
  void track_columns(std::string_view utf8);
  int width_of(char32_t cp) {
    if (encoding_ == Encoding::cp932) return display_width(cp, encoding_, nullptr);
    if (cp <= 0xFFFF) {
      if (const std::int8_t* page = width_pages_[cp >> 8].get(); page && page[cp & 0xFF] >= 0) {
        return page[cp & 0xFF];
      }
    }
    return first_width_of(cp);
  }
  int first_width_of(char32_t cp);

  Sink& sink_;
  KeySource& keys_;
  OutputMode mode_;
  Encoding encoding_;
  std::unique_ptr<Cp932Encoder> encoder_;
  bool width_ready_ = false;
  locale_t width_locale_ = nullptr;  // null: the process's own locale is UTF-8
  std::array<std::unique_ptr<std::int8_t[]>, 256> width_pages_;  // widths of the BMP
  // What is written and not yet flushed. Not a std::string: a list writes
  // a few bytes at a time, many thousand times, and a plain copy is the
  // cheapest way to add them.
  void append_out(std::string_view bytes) {
    if (bytes.size() > capacity_ - used_) grow(bytes.size());
    std::memcpy(out_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void grow(std::size_t more);
  std::unique_ptr<char[]> out_;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
  std::string encoded_;  // a text in Shift-JIS, on its way to out_
  int column_ = 1;
  bool in_escape_ = false;
  bool cursor_moves_ = true;
  ScreenSize size_;
  int row_cell_ = 0;  // may be the width: the next character wraps
  bool row_escape_ = false;
  PageBreaks* breaks_ = nullptr;
  int page_rows_ = 0;
  int page_row_ = 1;     // the cursor's, counted from the page's first
  std::string escape_;   // the escape sequence being written
  std::string colours_;  // the last colour set, empty once reset
  bool failed_ = false;
};

// Every message of the program's own goes through here: "mekuri: ", the
// message, a line feed. What a message carries of the outside world (a path,
// a key of the configuration, a calendar's name, a library's error) could
// hold controls that would drive the terminal; they are written as
// append_visible (console/utf8.h) shows them. The program's own words hold
// none, so the rule applies to the whole message.
void tell(Console& errors, std::string_view message);

}  // namespace mekuri
