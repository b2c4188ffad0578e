#include "console/console.h"

#include <langinfo.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>

#include "console/numbers.h"
#include "console/utf8.h"

namespace mekuri {

namespace {
// Small enough that a long run's memory stays flat, large enough that a
// digest leaves in one write.
constexpr std::size_t flush_threshold = 16 * 1024;
}  // namespace

int display_width(char32_t cp, Encoding encoding, locale_t utf8_locale) {
  if (cp < 0x20 || cp == 0x7F) return 0;
  if (cp < 0x80) return 1;
  if (encoding == Encoding::cp932) {
    // A Shift-JIS console draws a character as wide as its bytes: one for
    // half-width katakana and for the ¥ and ‾ that CP932 writes as 0x5C and
    // 0x7E, two for everything else, 〓 included.
    return (cp >= 0xFF61 && cp <= 0xFF9F) || cp == U'\u00A5' || cp == U'\u203E' ? 1 : 2;
  }
  int w;
  if (utf8_locale == nullptr) {
    w = wcwidth(static_cast<wchar_t>(cp));
  } else {
    locale_t previous = uselocale(utf8_locale);
    w = wcwidth(static_cast<wchar_t>(cp));
    uselocale(previous);
  }
  return w < 0 ? 0 : w;
}

Console::Console(Sink& sink, KeySource& keys, OutputMode mode, Encoding encoding)
    : sink_(sink), keys_(keys), mode_(mode), encoding_(encoding) {
  if (encoding_ == Encoding::cp932) encoder_ = std::make_unique<Cp932Encoder>();
}

Console::~Console() {
  if (width_locale_ != nullptr) freelocale(width_locale_);
}

void Console::grow(std::size_t more) {
  // A one-screen digest fits the first size; past the flush threshold a
  // single large text (JSON) is held whole.
  const std::size_t capacity = std::max({used_ + more, 2 * capacity_, std::size_t{4096}});
  std::unique_ptr<char[]> bigger(new char[capacity]);
  if (used_ > 0) std::memcpy(bigger.get(), out_.get(), used_);
  out_ = std::move(bigger);
  capacity_ = capacity;
}

void Console::emit(std::string_view utf8) {
  if (encoder_) {
    encoded_.clear();
    encoder_->encode(utf8, encoded_);
    append_out(encoded_);
  } else {
    append_out(utf8);
  }
  if (used_ >= flush_threshold) flush();
}

void Console::track_columns(std::string_view utf8) {
  std::size_t pos = 0;
  // Only the last line of the text decides the column: when no escape
  // sequence stands open or begins before it, start there. (A short text is
  // not worth the search, unless it ends its line.)
  if (!in_escape_ && !utf8.empty()) {
    const void* nl = utf8.back() == '\n' ? &utf8.back()
                     : utf8.size() > 32  ? memrchr(utf8.data(), '\n', utf8.size())
                                         : nullptr;
    if (nl != nullptr) {
      const auto after = static_cast<std::size_t>(static_cast<const char*>(nl) - utf8.data()) + 1;
      if (std::memchr(utf8.data(), 0x1B, after) == nullptr) {
        column_ = 1;
        pos = after;
      }
    }
  }
  // Kept in registers while the text is walked, written back at its end.
  const std::size_t n = utf8.size();
  int column = column_;
  bool escape = in_escape_;
  while (pos < n) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    if (escape) {
      // A control sequence ends with its final byte, 0x40 to 0x7E.
      ++pos;
      if (byte >= 0x40 && byte <= 0x7E && byte != '[') escape = false;
      continue;
    }
    if (byte >= 0x20 && byte < 0x7F) {
      // A run of printable ASCII: a cell each.
      const std::size_t start = pos;
      do {
        ++pos;
      } while (pos < n && static_cast<unsigned char>(utf8[pos]) - 0x20u < 0x5Fu);
      column += static_cast<int>(pos - start);
      continue;
    }
    if (byte >= 0x80) {
      // Three bytes is what a Japanese text is made of: read them here.
      // After E1 to EC and EE to EF any two continuation bytes make a
      // character (E0 may be overlong and ED a surrogate: those go the long way).
      if (byte - 0xE1u < 0x0Fu && byte != 0xED && pos + 2 < n) {
        const auto b1 = static_cast<unsigned char>(utf8[pos + 1]);
        const auto b2 = static_cast<unsigned char>(utf8[pos + 2]);
        if (((b1 ^ 0x80) | (b2 ^ 0x80)) < 0x40) {
          column +=
              width_of((char32_t(byte & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | (b2 & 0x3F));
          pos += 3;
          continue;
        }
      }
      column += width_of(next_code_point(utf8, pos));
      continue;
    }
    // The controls: they take no cell.
    ++pos;
    if (byte == 0x1B) {
      escape = true;
    } else if (byte == '\n') {
      column = 1;
    } else if (byte == '\t') {
      column = ((column - 1) / 8 + 1) * 8 + 1;
    }
  }
  column_ = column;
  in_escape_ = escape;
}

int Console::first_width_of(char32_t cp) {
  if (!width_ready_) {
    // A UTF-8 locale of the user's gives the same widths as C.UTF-8
    // without loading a second locale.
    width_ready_ = true;
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
      width_locale_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    }
  }
  const int width = display_width(cp, encoding_, width_locale_);
  if (cp > 0xFFFF) return width;
  // wcwidth costs a call and a locale switch: each character of the BMP is
  // asked once, when it is first shown.
  std::unique_ptr<std::int8_t[]>& page = width_pages_[cp >> 8];
  if (!page) {
    page.reset(new std::int8_t[256]);
    std::memset(page.get(), -1, 256);
  }
  page[cp & 0xFF] = static_cast<std::int8_t>(width);
  return width;
}

void Console::write_rows(std::string_view utf8) {
  const int width = size_.columns;
  const bool paged = breaks_ != nullptr;
  std::size_t written = 0;
  // Writes what stands before `pos`, then ends the page; the rest of the
  // text goes on at the top of the next.
  auto turn_at = [&](std::size_t pos, bool wrapped) {
    emit(utf8.substr(written, pos - written));
    written = pos;
    turn_page(wrapped);
  };
  // Whether anything written now would land below the page.
  auto past_page = [&] { return paged && page_row_ > page_rows_; };
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    if (row_escape_) {
      ++pos;
      if (paged) note_escape_byte(byte);
      if (byte >= 0x40 && byte <= 0x7E && byte != '[') row_escape_ = false;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      // A line feed below the page would scroll its first row away, and a
      // colour set there belongs to what follows it.
      if ((byte == '\n' || byte == 0x1B || byte == '\t') && past_page()) turn_at(pos, false);
      ++pos;
      if (byte == 0x1B) {
        row_escape_ = true;
        if (paged) note_escape_byte(byte);
      } else if (byte == '\n') {
        row_cell_ = 0;
        ++page_row_;
      } else if (byte == '\r') {
        row_cell_ = 0;
      } else if (byte == '\t') {
        row_cell_ = std::min((row_cell_ / 8 + 1) * 8, width - 1);
      }
      continue;
    }
    const std::size_t at = pos;
    const int w = byte < 0x80 ? (++pos, 1) : width_of(next_code_point(utf8, pos));
    if (w == 0) continue;
    // A character that does not fit in what is left of the row starts the
    // next one; a wide one leaves the last cell blank.
    const bool wraps = row_cell_ + w > width;
    if (paged && page_row_ + (wraps ? 1 : 0) > page_rows_) {
      turn_at(at, wraps);
    } else if (wraps) {
      row_cell_ = 0;
      ++page_row_;
    }
    row_cell_ += w;
  }
  emit(utf8.substr(written));
}

void Console::note_escape_byte(unsigned char byte) {
  escape_ += static_cast<char>(byte);
  if (!(byte >= 0x40 && byte <= 0x7E && byte != '[')) return;
  // Only colours stay set after their sequence.
  if (byte == 'm') colours_ = escape_ == "\x1b[m" || escape_ == "\x1b[0m" ? "" : escape_;
  escape_.clear();
}

void Console::turn_page(bool wrapped) {
  // The prompt is drawn by the pager through this console, on its own row
  // and in plain colours; what it writes is no part of the page.
  PageBreaks* breaks = std::exchange(breaks_, nullptr);
  const int cell = wrapped ? 0 : row_cell_;
  const int column = column_;
  const bool escape = in_escape_;
  if (!colours_.empty()) emit("\x1b[m");
  // The row that is full keeps all of it; the prompt goes below.
  if (wrapped) emit("\r\n");
  row_cell_ = 0;
  const int rows = breaks->page_full();
  breaks_ = breaks;
  page_rows_ = std::max(1, rows);
  page_row_ = 1;
  row_cell_ = std::min(cell, size_.columns);
  if (row_cell_ > 0) {
    if (cursor_moves_) {
      std::string move = "\x1b[";
      append_number(move, row_cell_);
      move += 'C';
      emit(move);
    } else {
      emit(std::string(static_cast<std::size_t>(row_cell_), ' '));
    }
  }
  if (!colours_.empty()) emit(colours_);
  column_ = column;
  in_escape_ = escape;
}

void Console::set_page_breaks(PageBreaks* breaks, int rows) {
  breaks_ = mode_ == OutputMode::terminal ? breaks : nullptr;
  page_rows_ = std::max(1, rows);
  page_row_ = 1;
}

ScreenSize Console::refresh_screen_size() {
  ScreenSize size = keys_.screen_size();
  if (size.columns <= 0 || size.rows <= 0) size = ScreenSize{};
  size_ = size;
  row_cell_ = std::min(row_cell_, size_.columns);
  return size_;
}

int Console::column_after(std::string_view utf8) {
  const int column = column_;
  const bool escape = in_escape_;
  track_columns(utf8);
  const int after = column_;
  column_ = column;
  in_escape_ = escape;
  return after;
}

int Console::cells(std::string_view utf8) {
  const int column = column_;
  const bool escape = in_escape_;
  column_ = 1;
  in_escape_ = false;
  track_columns(utf8);
  const int taken = column_ - 1;
  column_ = column;
  in_escape_ = escape;
  return taken;
}

std::string Console::fit_pieces(std::span<const RowPiece> pieces, int columns,
                                std::string_view indent) {
  std::string out;
  const int indent_cells = cells(indent);
  int used = 0;
  bool first = true;
  for (const RowPiece& piece : pieces) {
    const int width = cells(piece.text);
    const int gap = cells(piece.gap);
    if (first) {
      first = false;
    } else if (used + gap + width <= columns) {
      out += piece.gap;
      used += gap;
    } else {
      out += '\n';
      out += indent;
      used = indent_cells;
    }
    out += piece.text;
    used += width;
  }
  return out;
}

void Console::print(std::string_view utf8) {
  track_columns(utf8);
  if (mode_ == OutputMode::terminal) {
    write_rows(utf8);
  } else {
    emit(utf8);
  }
}

void Console::print_cells(std::string_view utf8, int cells) {
  if (in_escape_) {
    track_columns(utf8);
  } else {
    column_ += cells;
  }
  if (mode_ == OutputMode::terminal) {
    write_rows(utf8);
  } else {
    emit(utf8);
  }
}

void Console::print_bytes(std::string_view bytes) {
  if (bytes.size() >= flush_threshold) {
    // A block as large goes out as it stands, not copied first.
    flush();
    if (!failed_ && !sink_.write(bytes)) failed_ = true;
    return;
  }
  append_out(bytes);
  if (used_ >= flush_threshold) flush();
}

void Console::carriage_return() {
  column_ = 1;
  row_cell_ = 0;
  if (mode_ == OutputMode::terminal) emit("\r");
}

namespace {
constexpr std::string_view blanks =
    "                                                                                ";
}

void Console::move_to_column(int column) {
  if (mode_ == OutputMode::terminal && cursor_moves_) {
    std::string move = "\r\x1b[";
    append_number(move, column - 1);
    move += 'C';
    emit(move);
    column_ = column;
    // The cursor stops at the right edge.
    row_cell_ = std::min(column - 1, size_.columns - 1);
    return;
  }
  // Pad up to the column; text that already reaches it keeps all of its
  // characters and gets one space of separation instead.
  const int spaces = column_ <= column ? column - column_ : 1;
  if (static_cast<std::size_t>(spaces) > blanks.size()) {
    print(std::string(static_cast<std::size_t>(spaces), ' '));
  } else {
    print_cells(blanks.substr(0, static_cast<std::size_t>(spaces)), spaces);
  }
}

void Console::clear_to_end_of_line() {
  if (mode_ != OutputMode::terminal) return;
  if (cursor_moves_) {
    emit("\x1b[K");
    return;
  }
  // Blanks up to the last column but one (the last would wrap on some
  // terminals), then back to where the cursor stood.
  const int at = row_cell_;
  const auto over = static_cast<std::size_t>(std::max(0, size_.columns - 1 - at));
  std::string line(over, ' ');
  line += '\r';
  line.append(static_cast<std::size_t>(at), ' ');
  emit(line);
}

int Console::read_key(std::string_view prompt) {
  flush();
  std::string redraw;
  if (!prompt.empty() && mode_ == OutputMode::terminal) {
    // The shell may have written its own lines meanwhile: a fresh line.
    redraw = cursor_moves_ ? "\r\x1b[K" : "\r\n";
    redraw += prompt;
  }
  return keys_.read_key(redraw);
}

void Console::sleep_seconds(int seconds) {
  flush();
  keys_.sleep_seconds(seconds);
}

bool Console::flush() {
  if (used_ > 0) {
    if (!failed_ && !sink_.write(std::string_view(out_.get(), used_))) failed_ = true;
    used_ = 0;
  }
  return !failed_;
}

void tell(Console& errors, std::string_view message) {
  std::string line = "mekuri: ";
  append_visible(message, line);
  line += '\n';
  errors.print(line);
}

}  // namespace mekuri
