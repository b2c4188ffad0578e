#pragma once
// iCalendar content lines as the export writes them: values escaped as TEXT,
// lines folded. The events are written here rather than through the
// iCalendar library, which spends most of an export building and
// serialising objects for a handful of fixed lines.

#include <string>
#include <string_view>

namespace mekuri {

// `text` as a TEXT value: a backslash, ';', ',' and a line feed escaped.
void append_ical_text(std::string& out, std::string_view text);

// One content line (without its CRLF) appended to `out`, folded as the
// iCalendar library folds its own: no physical line longer than 75 octets,
// broken after the last ';', ':' or blank that leaves one of at most 74,
// else before a UTF-8 character. Unlike the library, it never breaks a
// line between its CR and LF.
void append_ical_line(std::string& out, std::string_view line);

}  // namespace mekuri
