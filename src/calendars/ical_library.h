#pragma once
// The iCalendar library, loaded on first use: a run without calendars maps
// neither it nor the Unicode libraries it pulls in. Its headers give the
// types; its functions are looked up by name once, into one table, with
// the one function of ICU (which the library pulls in) that the calendars
// ask: the zone database's name for a Windows zone name.

#include <libical/ical.h>
#include <unicode/ucal.h>

#include <string>

namespace mekuri {

#define MEKURI_ICAL_FUNCTIONS(X)       \
  X(icalerror_set_errors_are_fatal)    \
  X(icalparser_parse_string)           \
  X(icalcomponent_new)                 \
  X(icalcomponent_new_clone)           \
  X(icalcomponent_free)                \
  X(icalcomponent_isa)                 \
  X(icalcomponent_add_component)       \
  X(icalcomponent_add_property)        \
  X(icalcomponent_as_ical_string_r)    \
  X(icalcomponent_get_first_component) \
  X(icalcomponent_get_next_component)  \
  X(icalcomponent_get_first_property)  \
  X(icalcomponent_get_next_property)   \
  X(icalcomponent_get_summary)         \
  X(icalcomponent_get_location)        \
  X(icalcomponent_get_uid)             \
  X(icalcomponent_get_status)          \
  X(icalproperty_string_to_kind)       \
  X(icalproperty_kind_to_value_kind)   \
  X(icalparameter_get_range)           \
  X(icalproperty_get_first_parameter)  \
  X(icalparameter_get_tzid)            \
  X(icalproperty_get_rrule)            \
  X(icalproperty_get_dtstart)          \
  X(icalproperty_get_dtend)            \
  X(icalproperty_get_duration)         \
  X(icalproperty_get_recurrenceid)     \
  X(icaldurationtype_as_int)           \
  X(icaltimezone_new)                  \
  X(icaltimezone_set_component)        \
  X(icaltimezone_free)                 \
  X(icalproperty_get_rdate)            \
  X(icalproperty_get_exdate)           \
  X(icalproperty_get_priority)         \
  X(icalproperty_get_categories)       \
  X(icalproperty_get_xlicerror)        \
  X(icalproperty_get_action)           \
  X(icalproperty_get_trigger)          \
  X(icalparameter_get_related)         \
  X(icalproperty_new_version)          \
  X(icalproperty_new_prodid)           \
  X(icalrecur_iterator_new)            \
  X(icalrecur_iterator_set_start)      \
  X(icalrecur_iterator_next)           \
  X(icalrecur_iterator_free)           \
  X(icaltime_as_timet_with_zone)       \
  X(icaltime_from_timet_with_zone)     \
  X(icaltime_is_null_time)             \
  X(icaltime_is_valid_time)            \
  X(icaltimezone_get_builtin_timezone) \
  X(icaltimezone_get_utc_timezone)     \
  X(icaltimezone_get_component)        \
  X(icalproperty_set_tzid)             \
  X(icalmemory_free_buffer)

// From ICU's libicui18n, under its versioned names (the header renames
// them): null when that library lacks them, and Windows names are then
// unknown names.
#define MEKURI_ICU_FUNCTIONS(X) X(ucal_getTimeZoneIDForWindowsID)

struct IcalLibrary {
#define MEKURI_ICAL_POINTER(name) decltype(&::name) name = nullptr;
  MEKURI_ICAL_FUNCTIONS(MEKURI_ICAL_POINTER)
  MEKURI_ICU_FUNCTIONS(MEKURI_ICAL_POINTER)
#undef MEKURI_ICAL_POINTER
};

class CodeLoader;

// The library, loaded through `code` and looked up on the first call; null,
// with `error` saying why, when it is not there or lacks a function.
const IcalLibrary* ical_library(CodeLoader* code, std::string& error);

}  // namespace mekuri
