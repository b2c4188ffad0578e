#include "dates/header.h"

#include "console/console.h"
#include "console/text.h"

namespace mekuri {

std::string to_fullwidth(int value, int mode) {
  std::string digits = mode == 2   ? format("%02d", value)
                       : mode == 4 ? format("%04d", value)
                                   : format("%d", value);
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

void print_header(Console& console, const day_record& today, const date_style& style) {
  const bool color = style.color;
  console.print(
      format("===== 千代乃ちゃんの予定表 version %.*s "
             "==================================\n\n",
             static_cast<int>(version_text.size()), version_text.data()));
  std::string line = to_fullwidth(today.year, 4) + "／" + to_fullwidth(today.month, 2) + "／" +
                     to_fullwidth(today.day, 2) + "（";
  const char* weekday_color = !color               ? nullptr
                              : today.weekday == 0 ? "\x1b[31m"
                              : today.weekday == 6 ? "\x1b[36m"
                                                   : nullptr;
  if (weekday_color != nullptr) line += weekday_color;
  line += weekday_kanji(today.weekday);
  if (weekday_color != nullptr) line += "\x1b[m";
  line += "）  ";
  line += to_fullwidth(today.hour, 0) + "：" + to_fullwidth(today.minute, 2) + "  ";
  if (color) line += "\x1b[31m";
  line += find_holiday(today.year, today.month, today.day, style.holidays);
  if (color) line += "\x1b[m";
  line += "\n\n";
  console.print(line);
}

}  // namespace mekuri
