#include "schedule/check.h"

#include "console/text.h"
#include "schedule/entry.h"

namespace mekuri {

namespace {

// "3, 5, 9, ...": the lengths a date field may have.
std::string form_lengths() {
  std::string out;
  for (const date_form& f : date_forms) {
    if (!out.empty()) out += ", ";
    out += std::to_string(f.length);
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The field with one lone digit given its leading zero, when that makes a
// field the program reads: sun@9:00 is sun@09:00 misspelt.
std::string padded_form(std::string_view field) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    bool lone = is_digit(field[i]) && (i == 0 || !is_digit(field[i - 1])) &&
                (i + 1 == field.size() || !is_digit(field[i + 1]));
    if (!lone) continue;
    std::string candidate(field.substr(0, i));
    candidate += '0';
    candidate += field.substr(i);
    schedule_entry e;
    e.date_field = candidate;
    parse_date_field(e);
    if (e.shape != entry_shape::shape_none) return candidate;
  }
  return {};
}

std::string lower(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void check_time(int hour, int minute, const char* which, std::vector<std::string>& out) {
  if (hour < 0 || hour > 23) {
    out.push_back(format("%sの時「%d」は00〜23にしてね。", which, hour));
  }
  if (minute < 0 || minute > 59) {
    out.push_back(format("%sの分「%d」は00〜59にしてね。", which, minute));
  }
}

}  // namespace

std::vector<std::string> check_line(std::string_view line, const day_record& today,
                                    const show_bytes& show) {
  std::vector<std::string> out;
  auto split = split_entry_line(line);
  if (!split) {
    bool blank = line.find_first_not_of(" \t") == std::string_view::npos;
    if (!blank)
      out.push_back("カンマがないから予定にならないわ（メモのつもりならこのままでいいわよ）。");
    return out;
  }
  schedule_entry e = *split;
  parse_date_field(e);
  const std::string field = show(e.date_field);
  const std::size_t length = e.date_field.size();
  const entry_shape meant = shape_of_length(length);

  if (meant == entry_shape::shape_none) {
    std::string message =
        format("日付欄「%s」は%zuバイトで、どの書き方にも合わないわ（%sバイトのどれかよ）。",
               field.c_str(), length, form_lengths().c_str());
    std::string padded = padded_form(e.date_field);
    if (!padded.empty()) message += "「" + show(padded) + "」と書くつもりだった？";
    out.push_back(message);
    return out;
  }
  if (e.shape == entry_shape::shape_none) {
    const std::string_view written = form_of(meant)->written;
    out.push_back(
        format("日付欄「%s」は%zuバイトだから %.*s の書き方のはずだけど、そう読めないわ。",
               field.c_str(), length, static_cast<int>(written.size()), written.data()));
    return out;
  }

  switch (group_of(e.shape)) {
    case shape_group::weekday:
      if (weekday_index(e.weekday_word) < 0) {
        std::string word = show(e.weekday_word);
        if (weekday_index(lower(e.weekday_word)) >= 0) {
          out.push_back("曜日「" + word + "」は小文字で「" + lower(word) + "」と書いてね。");
        } else {
          out.push_back("曜日「" + word + "」は sun mon tue wed thu fri sat のどれかにしてね。");
        }
      }
      break;
    case shape_group::month_day:
    case shape_group::full_date: {
      const std::string month = show(e.month_text);
      const bool every_month = month == "**" || month == "00";
      if (e.entry_month == 0 && !every_month) {
        out.push_back("月「" + month + "」は01〜12か**にしてね（このままだと毎月の扱いよ）。");
      } else if (e.entry_month < 0 || e.entry_month > 12) {
        out.push_back("月「" + month + "」は01〜12か**にしてね。");
      }
      const bool month_ok = e.entry_month >= 1 && e.entry_month <= 12;
      const bool dated = group_of(e.shape) == shape_group::full_date;
      if (e.entry_day < 1 || e.entry_day > 31) {
        out.push_back(format("日「%d」はどの月にもないわ。", e.entry_day));
      } else if (month_ok) {
        // A yearly entry may fall on 29 February; a dated one only in a leap year.
        int longest =
            dated ? month_length(e.entry_year, e.entry_month) : month_length(2000, e.entry_month);
        if (e.entry_day > longest) {
          out.push_back(
              dated ? format("%d年%d月%d日はないわ。", e.entry_year, e.entry_month, e.entry_day)
                    : format("%d月%d日はないわ。", e.entry_month, e.entry_day));
        }
      }
      if (dated && e.important && !still_to_come(e, today)) {
        out.push_back("この重要な予定の日付はもう過ぎたから、もう表示されないわ。");
      }
      break;
    }
    case shape_group::none:
      break;
  }
  const bool range = has_end_time(e.shape);
  if (has_start_time(e.shape)) {
    check_time(e.start_hour, e.start_minute, range ? "始まり" : "時刻", out);
  }
  if (range) check_time(e.end_hour, e.end_minute, "終わり", out);
  return out;
}

}  // namespace mekuri
