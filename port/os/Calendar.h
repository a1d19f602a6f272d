// The wall clock as calendar fields (Gregorian, to the second) and the conversion from UTC to the
// local time of the machine's time zone (TZ, else /etc/localtime), with the offset and daylight
// saving that held at that moment. Callable from any thread.
#pragma once
#include "misc/Types.h"

namespace KV {
namespace OS {

struct CalendarTime {
  Int year, month, day; // month 1..12, day 1..31
  Int hour, minute, second;
};

// The current time in UTC; false (fields zero) when the clock cannot be read.
Bool UtcNow(CalendarTime &out);
// The same moment in local time; false, out unchanged, when it cannot be converted.
Bool UtcToLocal(const CalendarTime &utc, CalendarTime &out);

} // namespace OS
} // namespace KV
