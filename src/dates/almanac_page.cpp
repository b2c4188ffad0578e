#include "dates/almanac_page.h"

#include "console/console.h"
#include "console/numbers.h"
#include "dates/header.h"

namespace mekuri {

namespace {

// " 6:46", or "--:--" on a day the Sun does not rise or set.
std::string clock_text(const std::optional<int>& minutes) {
  if (!minutes) return "--:--";
  std::string out;
  append_number(out, *minutes / 60, 2);
  out += ':';
  append_02d(out, *minutes % 60);
  return out;
}

// The page on a window narrower than 80 columns.
std::vector<std::string> narrow_lines(const AlmanacDay& day, const std::vector<std::string>& fields,
                                      Console& console);

}  // namespace

std::vector<std::string> almanac_lines(const AlmanacDay& day, Console& console) {
  std::vector<std::string> fields;
  if (!day.era.era.empty()) {
    std::string era(day.era.era);
    era += day.era.year == 1 ? std::string("元") : to_fullwidth(day.era.year, 0);
    era += "年（" + day.year_eto + "）";
    fields.push_back(era);
  } else {
    fields.push_back("（" + day.year_eto + "）");
  }
  std::string lunar = "旧暦";
  if (day.lunar.leap) lunar += "閏";
  lunar += std::to_string(day.lunar.month) + "月" + std::to_string(day.lunar.day) + "日";
  fields.push_back(lunar);
  fields.emplace_back(day.rokuyo);
  fields.push_back(day.day_eto);
  // The age is kept in tenths already; this only reads them off.
  const auto tenths = static_cast<long long>(day.moon_age * 10 + 0.5);
  fields.push_back("月齢" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10));
  fields.push_back("日の出" + clock_text(day.sunrise_minutes));
  fields.push_back("日の入" + clock_text(day.sunset_minutes));
  if (console.layout_columns() < 80) return narrow_lines(day, fields, console);
  // One gap on every day, as a printed page has one layout: ideographic
  // spaces would take the longest day of 1900 to 2100 (a two-digit era year
  // with a leap 10th month's 10th day and a two-digit age) to 83 columns.
  std::string first;
  for (const std::string& f : fields) {
    if (!first.empty()) first += ' ';
    first += f;
  }
  std::vector<std::string> lines{first + "\n"};

  std::string second(day.sekki);
  for (const auto* list : {&day.zassetsu, &day.kichijitsu}) {
    for (std::string_view name : *list) {
      if (!second.empty()) second += "・";
      second += name;
    }
  }
  if (!second.empty()) lines.push_back(second + "\n");
  return lines;
}

namespace {

std::vector<std::string> narrow_lines(const AlmanacDay& day, const std::vector<std::string>& fields,
                                      Console& console) {
  // Broken between the items only: the first line's where a gap stood, the
  // second's after a "・".
  std::vector<RowPiece> pieces;
  for (const std::string& f : fields) pieces.push_back({" ", f});
  std::vector<std::string> lines{console.fit_pieces(pieces, console.layout_columns()) + "\n"};
  std::vector<std::string> names;
  if (!day.sekki.empty()) names.emplace_back(day.sekki);
  for (const auto* list : {&day.zassetsu, &day.kichijitsu}) {
    for (std::string_view name : *list) names.emplace_back(name);
  }
  if (names.empty()) return lines;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) names[i] += "・";
  pieces.clear();
  for (const std::string& name : names) pieces.push_back({"", name});
  lines.push_back(console.fit_pieces(pieces, console.layout_columns()) + "\n");
  return lines;
}

}  // namespace

}  // namespace mekuri
