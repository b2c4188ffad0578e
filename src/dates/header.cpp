#include "dates/header.h"

#include <algorithm>

#include "console/console.h"
#include "console/numbers.h"
#include "dates/palette.h"

namespace mekuri {

std::string to_fullwidth(int value, int mode) {
  // "%02d", "%04d" or "%d".
  std::string digits;
  // With mode 2, 5 becomes "05"; at width 0 the zero padding has no effect.
  append_number(digits, value, mode == 2 || mode == 4 ? mode : 0, true);
  std::string out;
  for (char c : digits) {
    if (c >= '0' && c <= '9') {
      // U+FF10 + digit, in UTF-8: EF BC 90..99.
      out += "\xEF\xBC";
      // '7' gives 0x97, so EF BC 97, which is U+FF17.
      out += static_cast<char>(0x90 + (c - '0'));
    }
  }
  return out;
}

std::string_view weekday_kanji(int weekday) {
  static constexpr std::string_view kanji[7] = {"日", "月", "火", "水", "木", "金", "土"};
  if (weekday < 0 || weekday > 6) return {};
  return kanji[weekday];
}

namespace {

constexpr std::string_view title_name = "千代乃ちゃんの予定表";
constexpr int title_rule = 34;  // the rule after the name, at 80 columns

// The title on a window narrower than 80 columns: the rule after the name
// shortens to the window, and where the name no longer fits beside the
// rules that rule goes and the rest breaks between the opening rule, the
// name and the version.
std::string narrow_title(Console& console, int columns) {
  std::string head = "===== ";
  head += title_name;
  head += " version ";
  head += version_text;
  const int rule = std::min(title_rule, columns - console.cells(head) - 1);
  if (rule > 0) return head + " " + std::string(static_cast<std::size_t>(rule), '=');
  std::string version = "version ";
  version += version_text;
  const RowPiece words[] = {{"", "====="}, {" ", title_name}, {" ", version}};
  return console.fit_pieces(words, columns);
}

}  // namespace

void print_header(Console& console, const DayRecord& today, const DateStyle& style,
                  const std::vector<std::string>& below_date) {
  const int columns = console.layout_columns();
  if (columns >= 80) {
    std::string title = "===== 千代乃ちゃんの予定表 version ";
    title += version_text;
    title += " ==================================\n\n";
    console.print(title);
  } else {
    console.print(narrow_title(console, columns) + "\n\n");
  }
  std::string date = to_fullwidth(today.year, 4) + "／" + to_fullwidth(today.month, 2) + "／" +
                     to_fullwidth(today.day, 2);
  std::string weekday = "（";
  if (const std::optional<Role> role = weekday_role(today.weekday)) {
    append_in_role(weekday, style.palette, *role, weekday_kanji(today.weekday));
  } else {
    weekday += weekday_kanji(today.weekday);
  }
  weekday += "）";
  const std::string time = to_fullwidth(today.hour, 0) + "：" + to_fullwidth(today.minute, 2);
  // In the holiday's colour even on a day without one: the sequences stand
  // around nothing.
  const std::string_view name =
      find_holiday(today.year, today.month, today.day, style.holidays, style.sky);
  std::string holiday;
  append_in_role(holiday, style.palette, Role::holiday, name);
  std::string line;
  if (columns >= 80) {
    line = date + weekday + "  " + time + "  " + holiday;
  } else {
    // Colours around no name stay on the time's row, taking no cell.
    const RowPiece pieces[] = {
        {"", date}, {"", weekday}, {"  ", time}, {name.empty() ? "" : "  ", holiday}};
    line = console.fit_pieces(pieces, columns);
  }
  line += "\n";
  for (const std::string& more : below_date) line += more;
  line += "\n";
  console.print(line);
}

}  // namespace mekuri
