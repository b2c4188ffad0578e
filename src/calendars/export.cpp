#include "calendars/calendar.h"
namespace mekuri {}
