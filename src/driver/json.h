#pragma once
// The digest's data as one JSON document, for scripts: UTF-8 whatever the
// locale, every text escaped by the JSON library, never by hand.

#include <string>
#include <string_view>

#include "civil/day.h"
#include "dates/holidays.h"

namespace mekuri {

struct AlmanacDay;
class DigestLines;
class ScheduleFile;

std::string digest_json(const DigestLines& lines, ScheduleFile& file, const DayRecord& now,
                        HolidaySource holidays, std::string_view saying, const AlmanacDay& almanac);

}  // namespace mekuri
