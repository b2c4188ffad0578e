#include "schedule/check.h"

#include <algorithm>

#include "console/numbers.h"
#include "console/utf8.h"
#include "schedule/entry.h"
#include "schedule/reader.h"

namespace mekuri {

namespace {

// About what a kept line with a problem costs besides its text: its place
// in the list and its message, kept and then reported.
constexpr std::size_t report_cost = 256;

// "3, 5, 9, ...": the lengths a date field may have.
std::string form_lengths() {
  std::string out;
  std::size_t last = 0;
  for (const DateForm& f : date_forms) {
    if (f.length == last) continue;  // two forms of one length
    if (!out.empty()) out += ", ";
    out += std::to_string(f.length);
    last = f.length;
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The field with its lone digits given their leading zeros, when that makes
// a field the program reads: sun@9:00 is sun@09:00 misspelt, 12/5@9:00 is
// 12/05@09:00. Fewest zeros first, then from the left.
std::string padded_form(std::string_view field) {
  std::vector<std::size_t> lone;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (is_digit(field[i]) && (i == 0 || !is_digit(field[i - 1])) &&
        (i + 1 == field.size() || !is_digit(field[i + 1]))) {
      lone.push_back(i);
    }
  }
  if (lone.empty() || lone.size() > 6) return {};
  const unsigned all = 1u << lone.size();
  for (int zeros = 1; zeros <= static_cast<int>(lone.size()); ++zeros) {
    for (unsigned mask = 1; mask < all; ++mask) {
      if (__builtin_popcount(mask) != zeros) continue;
      std::string candidate;
      std::size_t from = 0;
      for (std::size_t k = 0; k < lone.size(); ++k) {
        if ((mask & (1u << k)) == 0) continue;
        candidate += field.substr(from, lone[k] - from);
        candidate += '0';
        from = lone[k];
      }
      candidate += field.substr(from);
      ScheduleEntry e;
      e.date_field = candidate;
      parse_date_field(e);
      if (e.shape != EntryShape::none) return candidate;
    }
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

// Whether a line without a comma begins as a date field would: a digit, '*',
// '#' or a weekday's name. Any other is a note of the writer's own.
bool looks_like_an_entry(std::string_view line) {
  if (line.empty()) return false;
  const char c = line[0];
  if (is_digit(c) || c == '*' || c == '#') return true;
  if (line.size() < 3) return false;
  const std::string word = lower(line.substr(0, 3));
  const bool letter_follows =
      line.size() > 3 && ((line[3] >= 'a' && line[3] <= 'z') || (line[3] >= 'A' && line[3] <= 'Z'));
  return weekday_index(word) >= 0 && !letter_follows;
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

std::vector<std::string> check_line(std::string_view line, const DayRecord& today,
                                    const ShowBytes& show) {
  std::vector<std::string> out;
  auto split = split_entry_line(line);
  if (!split) {
    // A line that begins as no date field does is a note: not a problem.
    if (looks_like_an_entry(line)) {
      out.push_back("カンマがないから予定にならないわ（メモのつもりならこのままでいいわよ）。");
    }
    return out;
  }
  ScheduleEntry e = *split;
  parse_date_field(e);
  const std::string field = show(e.date_field);
  const std::size_t length = e.date_field.size();
  const EntryShape meant = e.shape != EntryShape::none ? e.shape : shape_meant(e.date_field);
  auto with_hint = [&](std::string message) {
    std::string padded = padded_form(e.date_field);
    if (!padded.empty()) message += "「" + show(padded) + "」と書くつもりだった？";
    return message;
  };

  if (meant == EntryShape::none) {
    out.push_back(with_hint(
        format("日付欄「%s」は%zuバイトで、どの書き方にも合わないわ（%sバイトのどれかよ）。",
               field.c_str(), length, form_lengths().c_str())));
    return out;
  }
  if (e.shape == EntryShape::none) {
    const std::string_view written = form_of(meant)->layout;
    out.push_back(with_hint(
        format("日付欄「%s」は%zuバイトだから %.*s の書き方のはずだけど、そう読めないわ。",
               field.c_str(), length, static_cast<int>(written.size()), written.data())));
    return out;
  }

  switch (group_of(e.shape)) {
    case ShapeGroup::nth_weekday:
      if (e.week == 0) {
        out.push_back("第何週かの「" + show(e.week_text) +
                      "」は1〜5か、月の最後の週なら L にしてね（「wed#2」のように）。");
      }
      [[fallthrough]];
    case ShapeGroup::weekday:
      if (weekday_index(e.weekday_word) < 0) {
        std::string word = show(e.weekday_word);
        if (weekday_index(lower(e.weekday_word)) >= 0) {
          out.insert(out.begin(),
                     "曜日「" + word + "」は小文字で「" + lower(word) + "」と書いてね。");
        } else {
          out.insert(out.begin(),
                     "曜日「" + word + "」は sun mon tue wed thu fri sat のどれかにしてね。");
        }
      }
      break;
    case ShapeGroup::month_day:
    case ShapeGroup::full_date: {
      const std::string month = show(e.month_text);
      const bool every_month = month == "**" || month == "00";
      if (e.entry_month == 0 && !every_month) {
        out.push_back("月「" + month + "」は01〜12か**にしてね（このままだと毎月の扱いよ）。");
      } else if (e.entry_month < 0 || e.entry_month > 12) {
        out.push_back("月「" + month + "」は01〜12か**にしてね。");
      }
      const bool month_ok = e.entry_month >= 1 && e.entry_month <= 12;
      const bool dated = group_of(e.shape) == ShapeGroup::full_date;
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
    case ShapeGroup::none:
      break;
  }
  const bool range = has_end_time(e.shape);
  if (has_start_time(e.shape)) {
    check_time(e.start_hour, e.start_minute, range ? "始まり" : "時刻", out);
  }
  if (range) check_time(e.end_hour, e.end_minute, "終わり", out);
  return out;
}

std::vector<LineReport> check_file(ScheduleFile& file, const DayRecord& today) {
  // Whether the file is read as Shift-JIS is known only at its end, so the
  // lines with a problem are kept, and told about then.
  struct Kept {
    std::size_t number;
    std::string line;
    std::vector<std::string> own;  // the file's problems that show on this line
    bool too_long = false;         // `line` is its start only
  };
  std::vector<Kept> found;
  std::size_t number = 0;
  std::size_t not_utf8 = 0;  // lines that are not UTF-8 by themselves
  std::size_t first_break_line = 0, first_break_at = 0;
  std::string first_break_text;
  std::string_view line;
  std::string last;  // the last line read, which a Ctrl-Z may have cut
  // Lines of any length are read, at bounded memory: a line past the limit
  // is told and skipped, and past so many bytes of lines with a problem
  // the rest are only counted.
  file.limit_lines(longest_checked_line);
  std::size_t kept_bytes = 0, not_kept = 0;
  while (file.next_line(line)) {
    ++number;
    if (file.line_too_long()) {
      last.clear();
      if (kept_bytes > most_kept_bytes) {
        ++not_kept;
        continue;
      }
      std::string head(line.substr(0, shown_of_long_line));
      // Not in the middle of a UTF-8 character.
      while (!head.empty() && (static_cast<unsigned char>(head.back()) & 0xC0) == 0x80) {
        head.pop_back();
      }
      if (!head.empty() && static_cast<unsigned char>(head.back()) >= 0xC0) head.pop_back();
      kept_bytes += head.size() + report_cost;
      found.push_back({number, head + "…", {}, true});
      continue;
    }
    last = line;
    std::vector<std::string> own;
    if (file.joined_by_cr()) {
      own.push_back(
          "行の途中に "
          "CR（行末ではない改行文字）があって、その前と後ろが一行につながって読まれているわ。");
    }
    if (const std::size_t at = utf8_breaks_at(line); at != std::string_view::npos) {
      if (not_utf8++ == 0) {
        first_break_line = number;
        first_break_at = at;
        first_break_text = line;
      }
    }
    if (!own.empty() || !check_line(line, today).empty()) {
      if (kept_bytes > most_kept_bytes) {
        ++not_kept;
        continue;
      }
      kept_bytes += line.size() + report_cost;
      found.push_back({number, std::string(line), std::move(own)});
    }
  }
  auto at_line = [&](std::size_t n, std::string_view text) -> Kept& {
    auto it =
        std::find_if(found.begin(), found.end(), [&](const Kept& k) { return k.number >= n; });
    if (it == found.end() || it->number != n) it = found.insert(it, {n, std::string(text), {}});
    return *it;
  };
  // One line alone keeps the file from being UTF-8: most likely a stray
  // byte, and the whole file is read as Shift-JIS because of it.
  if (!file.is_utf8() && not_utf8 == 1) {
    at_line(first_break_line, first_break_text)
        .own.push_back(format("%zuバイト目から UTF-8 として読めないから、ファイル全体を "
                              "Shift-JIS として読んでいるわ（この行を直せば UTF-8 で読めるわよ）。",
                              first_break_at + 1));
  }
  if (file.ended_at_ctrl_z()) {
    // The file ends on the line where the Ctrl-Z stands.
    const bool cut_a_line = number > 0 && !file.line_ended();
    const std::size_t where = cut_a_line ? number : number + 1;
    const std::string cut = cut_a_line ? last : std::string();
    if (const std::size_t unread = file.lines_after_ctrl_z(); unread > 0) {
      at_line(where, cut)
          .own.push_back(
              format("ここに Ctrl-Z "
                     "があるから、ファイルはここで終わりになるわ（後ろの%zu行は読まれないわよ）。",
                     unread));
    }
  }
  std::vector<LineReport> reports;
  const ShowBytes show = [&](std::string_view bytes) {
    return std::string(file.display_text(bytes));
  };
  for (Kept& k : found) {
    LineReport r{k.number, {}, {}};
    if (k.too_long) {
      r.messages.push_back(
          format("この行は %zu バイトより長いから、読み飛ばしたわ。", longest_checked_line));
    } else {
      r.messages = check_line(k.line, today, show);
    }
    r.messages.insert(r.messages.end(), k.own.begin(), k.own.end());
    r.line = file.display_text(k.line);
    std::string().swap(k.line);  // one copy of the line at a time
    reports.push_back(std::move(r));
  }
  if (not_kept > 0) {
    reports.push_back({0, {}, {format("ほかにも問題のある行が %zu 行あるわ。", not_kept)}});
  }
  return reports;
}

}  // namespace mekuri
