#pragma once
// The digest's data as one JSON document, for scripts: UTF-8 whatever the
// locale, every text escaped by the JSON library, never by hand.

#include <string>
#include <string_view>

#include "civil/day.h"
#include "dates/holidays.h"

namespace mekuri {

class DigestLines;
class ScheduleFile;

// `source` names the schedule file in each of its entries.
std::string digest_json(const DigestLines& lines, ScheduleFile& file, std::string_view source,
                        const DayRecord& now, HolidaySource holidays, std::string_view saying);

}  // namespace mekuri
