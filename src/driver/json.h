#pragma once
// The digest's data as one JSON document, for scripts: UTF-8 whatever the
// locale, every text escaped by the JSON library, never by hand. Written as
// it is made, a member and an entry at a time, so that memory never holds
// the whole document.

#include <string_view>

#include "civil/day.h"
#include "dates/holidays.h"

namespace mekuri {

struct AlmanacDay;
class Console;
class DigestLines;
class ScheduleFile;

// `source` names the schedule file in each of its entries; without
// `almanac` (its module missing) the page is null.
void write_digest_json(Console& out, const DigestLines& lines, ScheduleFile& file,
                       std::string_view source, const DayRecord& now, HolidaySource holidays,
                       const Sky* sky, std::string_view saying, const AlmanacDay* almanac);

}  // namespace mekuri
