#include "dates/header.h"

#include "console/console.h"
#include "console/numbers.h"
#include "dates/palette.h"

namespace mekuri {

std::string to_fullwidth(int value, int mode) {
  // "%02d", "%04d" or "%d".
  std::string digits;
  append_number(digits, value, mode == 2 || mode == 4 ? mode : 0, true);
  std::string out;
  for (char c : digits) {
    if (c >= '0' && c <= '9') {
      // U+FF10 + digit, in UTF-8: EF BC 90..99.
      out += "\xEF\xBC";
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

void print_header(Console& console, const DayRecord& today, const DateStyle& style,
                  const std::vector<std::string>& below_date) {
  std::string title = "===== 千代乃ちゃんの予定表 version ";
  title += version_text;
  title += " ==================================\n\n";
  console.print(title);
  std::string line = to_fullwidth(today.year, 4) + "／" + to_fullwidth(today.month, 2) + "／" +
                     to_fullwidth(today.day, 2) + "（";
  if (const std::optional<Role> role = weekday_role(today.weekday)) {
    append_in_role(line, style.palette, *role, weekday_kanji(today.weekday));
  } else {
    line += weekday_kanji(today.weekday);
  }
  line += "）  ";
  line += to_fullwidth(today.hour, 0) + "：" + to_fullwidth(today.minute, 2) + "  ";
  // In the holiday's colour even on a day without one: the sequences stand
  // around nothing.
  append_in_role(line, style.palette, Role::holiday,
                 find_holiday(today.year, today.month, today.day, style.holidays, style.sky));
  line += "\n";
  for (const std::string& more : below_date) line += more;
  line += "\n";
  console.print(line);
}

}  // namespace mekuri
