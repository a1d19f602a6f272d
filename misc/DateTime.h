// DateTime: a calendar date and time of day to the second, plain Gregorian fields with no time zone
// (UTC by convention unless converted with utcToLocal); validity, stepping, comparison, text forms
// and its two byte forms: the 12-byte memory form that pak entries hold and the 9-byte save form.
#pragma once
#include "misc/Types.h"
#include "misc/Str.h"

namespace KV {

class File;

// Days of each month (1..12) of a common year, and the days of a common year before each month.
extern const Byte MonthDays[13];
extern const Int MonthStartDays[13];

Bool IsLeapYear(Int year);

struct DateTime {
  Byte second, minute, hour;
  Byte day;   // 1..31
  Byte month; // 1..12
  Byte padding[3]; // named, so copies carry it: the memory form of pak entries holds it
  Int year;

  static constexpr Int MEMORY_FORM_SIZE = 12; // the record as it lies in memory, padding included
  static constexpr Int SAVE_FORM_SIZE = 9;    // the five bytes, then the year

  DateTime();

  DateTime &setUtcNow();  // milliseconds dropped
  DateTime &utcToLocal(); // an invalid value stays unchanged
  DateTime &setMinimum(); // 1601-01-02 00:00:00: stands in for a time that is not valid
  Bool isValid() const;
  DateTime &nextSecond();
  DateTime &nextDay(); // the time of day stays
  // Days since a fixed origin (0001-01-01 is 366); only differences are meaningful. It wraps around
  // for years beyond about 5.8 million; CompareDateTimeApprox counts such years exactly.
  Int dayNumber() const;

  // 2012-01-26 09:05 or, with seconds, 2012-01-26 09:05:07; the year in as many digits as it needs.
  Str asText(Bool withSeconds = false) const;
  // The same with "," in place of ":", for file and folder names.
  Str asFileNameText(Bool withSeconds = false) const;

  // second, minute, hour, day, month, 3 padding bytes (zero), year little-endian.
  void toMemoryForm(Byte (&out)[MEMORY_FORM_SIZE]) const;
  void fromMemoryForm(const Byte (&in)[MEMORY_FORM_SIZE]);
  // second, minute, hour, day, month, year little-endian; no version, no magic.
  void toSaveForm(Byte (&out)[SAVE_FORM_SIZE]) const;
  // Reads size bytes of the save form without validation; bytes beyond size read as 0, as a
  // file's read at its end gives.
  void fromSaveForm(const Byte *data, Int size);
  // The save form through the File; load does not validate, and fields beyond the end read as 0.
  Bool save(File &f) const;
  Bool load(File &f);
};
static_assert(sizeof(DateTime) == 12, "pak entries hold the 12-byte memory form");

// -1, 0 or 1: year first, then month, day, hour, minute, second.
Int CompareDateTime(const DateTime &a, const DateTime &b);
// -1 when a is earlier than b by more than toleranceSeconds, 1 when later by more, else 0.
Int CompareDateTimeApprox(const DateTime &a, const DateTime &b, Int toleranceSeconds);

} // namespace KV
