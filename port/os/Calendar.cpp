// Calendar time over clock_gettime(CLOCK_REALTIME), gmtime_r, timegm and localtime_r.
#include "port/os/Calendar.h"

#include <cerrno>
#include <climits>
#include <ctime>

namespace KV {
namespace OS {

// tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes year 2024,
// month 1.
static Bool Fields(const tm &t, CalendarTime &out) {
  if (t.tm_year > INT_MAX - 1900) return false;
  out.year = t.tm_year + 1900;
  out.month = t.tm_mon + 1;
  out.day = t.tm_mday;
  out.hour = t.tm_hour;
  out.minute = t.tm_min;
  out.second = t.tm_sec > 59 ? 59 : t.tm_sec; // a leap second stays inside its minute
  return true;
}

Bool UtcNow(CalendarTime &out) {
  out = {};
  timespec now;
  tm t;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || !gmtime_r(&now.tv_sec, &t)) return false;
  return Fields(t, out);
}

Bool UtcToLocal(const CalendarTime &utc, CalendarTime &out) {
  // Keeps the subtraction of 1900 below from overflowing.
  if (utc.year < INT_MIN + 1900) return false;
  tm t = {};
  t.tm_year = utc.year - 1900;
  t.tm_mon = utc.month - 1;
  t.tm_mday = utc.day;
  t.tm_hour = utc.hour;
  t.tm_min = utc.minute;
  t.tm_sec = utc.second;
  errno = 0;
  time_t at = timegm(&t);
  // -1 is also a real result, one second before 1970, so only errno, cleared just before the call,
  // marks a failure.
  if (at == time_t(-1) && errno) return false;
  tm local;
  if (!localtime_r(&at, &local)) return false;
  // A separate result keeps out untouched when Fields fails.
  CalendarTime result;
  if (!Fields(local, result)) return false;
  out = result;
  return true;
}

} // namespace OS
} // namespace KV
