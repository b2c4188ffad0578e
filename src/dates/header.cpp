#include "dates/header.h"

#include "driver/console.h"
#include "driver/text.h"

namespace mekuri {

namespace {

struct holiday {
  int month;
  int day;
  std::string_view name;
};

constexpr holiday holiday_table[15] = {
    {1, 1, "元旦"},        {1, 15, "成人の日"},      {2, 11, "建国記念日"},  {3, 20, "春分の日"},
    {4, 29, "みどりの日"}, {5, 3, "憲法記念日"},     {5, 4, "国民の休日"},   {5, 5, "こどもの日"},
    {7, 20, "海の日"},     {9, 15, "敬老の日"},      {9, 23, "秋分の日"},    {10, 10, "体育の日"},
    {11, 3, "文化の日"},   {11, 23, "勤労感謝の日"}, {12, 23, "天皇誕生日"},
};

}  // namespace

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

std::string_view find_holiday(int /*year*/, int month, int day) {
  for (const holiday& h : holiday_table) {
    if (h.month == month && h.day == day) return h.name;
  }
  return {};
}

void print_header(Console& console, const day_record& today, bool color) {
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
  line += find_holiday(today.year, today.month, today.day);
  if (color) line += "\x1b[m";
  line += "\n\n";
  console.print(line);
}

}  // namespace mekuri
