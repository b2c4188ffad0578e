#pragma once
// UTF-8 stepping, and what a text would do to the terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace mekuri {

// Decodes the UTF-8 sequence at text[pos] and advances pos past it. A byte
// that does not start a valid sequence yields U+FFFD and advances by one.
char32_t next_code_point(std::string_view text, std::size_t& pos);

void append_utf8(std::string& out, char32_t cp);

// Where the run of ASCII bytes from text[pos] on ends.
std::size_t ascii_run(std::string_view text, std::size_t pos);

// Where a text stops being well-formed UTF-8, or npos when it is all.
std::size_t utf8_breaks_at(std::string_view text);

// Whether a UTF-8 text holds a control character, which would drive the
// terminal if it were written as it stands.
bool has_controls(std::string_view utf8);
// The text as `cat -v` and `less` show it: C0 controls but TAB in caret
// notation (^[ for ESC), DEL as ^?, C1 controls (U+0080 to U+009F) as
// U+FFFD. Nothing else changes.
void append_visible(std::string_view utf8, std::string& out);

}  // namespace mekuri
