// DateTime: tables, clock, validity, stepping, day numbers, comparison, text and byte forms.
#include "misc/DateTime.h"
#include "misc/File.h"
#include "misc/NumberText.h"
#include "port/os/Calendar.h"

#include <cstring>

namespace KV {

// --- tables ---

const Byte MonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Indexed by month number; entry 0 only fills the slot, since DayNumber clamps the month to 1..12.
// March holds 59 = 31 + 28, so the leap day is added separately.
const Int MonthStartDays[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

Bool IsLeapYear(Int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// --- clock ---

// The padding too: the memory form of pak entries copies it.
DateTime::DateTime() { std::memset(static_cast<void *>(this), 0, sizeof(*this)); }

static void SetFields(DateTime &d, const OS::CalendarTime &t) {
  d.second = Byte(t.second);
  d.minute = Byte(t.minute);
  d.hour = Byte(t.hour);
  d.day = Byte(t.day);
  d.month = Byte(t.month);
  d.year = t.year;
}

DateTime &DateTime::setUtcNow() {
  OS::CalendarTime t;
  OS::UtcNow(t);
  SetFields(*this, t);
  return *this;
}

DateTime &DateTime::utcToLocal() {
  if (!isValid()) return *this;
  // The result goes into a separate record, so a failed conversion leaves the fields as they were.
  OS::CalendarTime utc = {year, month, day, hour, minute, second}, local;
  if (OS::UtcToLocal(utc, local)) SetFields(*this, local);
  return *this;
}

DateTime &DateTime::setMinimum() {
  second = minute = hour = 0;
  day = 2;
  month = 1;
  year = 1601;
  return *this;
}

// --- validity and stepping ---

Bool DateTime::isValid() const {
  if (second > 59 || minute > 59 || hour > 23) return false;
  // The month range must be checked before the month indexes MonthDays below, which has 13
  // entries.
  if (day == 0 || day > 31 || month == 0 || month > 12) return false;
  if (day <= MonthDays[month]) return true;
  return day == 29 && month == 2 && IsLeapYear(year);
}

// The fields are bytes and the year wraps as unsigned: stepping garbage never overflows.
DateTime &DateTime::nextDay() {
  day = Byte(day + 1);
  if (day <= 28) return *this;
  // A month outside 1..12 gets length -1, so any day past 28 rolls over: month 0, day 28 becomes
  // month 1, day 1.
  Int length = month == 2 ? (IsLeapYear(year) ? 29 : 28) : (month >= 1 && month <= 12) ? MonthDays[month] : -1;
  if (day <= length) return *this;
  day = 1;
  month = Byte(month + 1);
  if (month > 12) {
    month = 1;
    year = Int(UInt(year) + 1);
  }
  return *this;
}

DateTime &DateTime::nextSecond() {
  second = Byte(second + 1);
  if (second < 60) return *this;
  second = 0;
  minute = Byte(minute + 1);
  if (minute < 60) return *this;
  minute = 0;
  hour = Byte(hour + 1);
  if (hour < 24) return *this;
  hour = 0;
  return nextDay();
}

// In 64 bits, exact for every Int year.
static Long DayNumber(const DateTime &d) {
  Long y = d.year;
  Int m = d.month < 1 ? 1 : d.month > 12 ? 12 : d.month;
  // (y + 3) / 4 counts every fourth year before y, year 0 included; the next two terms take back
  // the century years that are not leap. For 2000-03-01: 730000 + 500 - 12 - 3 + 59 + 1 - 1 =
  // 730544, and the leap day below makes it 730545, one more than 2000-02-29.
  Long days = 365 * y + (y + 3) / 4 - 3 * ((y - 1) / 400) - ((y - 1) % 400) / 100 + MonthStartDays[m] + d.day - 1;
  if (IsLeapYear(d.year) && d.month >= 3) days++;
  return days;
}

Int DateTime::dayNumber() const { return Int(UInt(ULong(DayNumber(*this)))); }

// --- comparison ---

Int CompareDateTime(const DateTime &a, const DateTime &b) {
  // Widened to Long so that the byte fields and the year share one array; the first difference
  // decides, and invalid fields are compared as they stand.
  const Long fa[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
  const Long fb[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
  for (Int i = 0; i < 6; i++)
    if (fa[i] != fb[i]) return fa[i] < fb[i] ? -1 : 1;
  return 0;
}

static Long SecondOfDay(const DateTime &d) { return d.second + 60 * d.minute + 3600 * d.hour; }

Int CompareDateTimeApprox(const DateTime &a, const DateTime &b, Int toleranceSeconds) {
  // Going through whole seconds lets the tolerance reach across midnight: 23:59:59 against
  // 00:00:01 of the next day gives -86400 + 86398 = -2, equal at tolerance 2 and earlier at 1.
  Long d = (DayNumber(a) - DayNumber(b)) * 86400 + (SecondOfDay(a) - SecondOfDay(b));
  if (d < -Long(toleranceSeconds)) return -1;
  if (d > toleranceSeconds) return 1;
  return 0;
}

// --- text forms ---

static Str DateText(const DateTime &d, Bool withSeconds, Char separator) {
  // Room for the worst case: 11 characters of year, five parts of a separator and up to 3 digits
  // for an unchecked byte, and the terminator, 32 in all.
  Char text[40];
  Int n = 0;
  auto put = [&](CChar *s) {
    while (*s) text[n++] = *s++;
  };
  NumberText num;
  put(FormatInt(num, d.year));
  const struct {
    Char before;
    Byte value;
  } parts[] = {{u'-', d.month}, {u'-', d.day}, {u' ', d.hour}, {separator, d.minute}, {separator, d.second}};
  // Four parts end the text after the minute.
  for (Int i = 0; i < (withSeconds ? 5 : 4); i++) {
    text[n++] = parts[i].before;
    put(FormatUInt(num, parts[i].value, 2));
  }
  text[n] = 0;
  return Str(text);
}

Str DateTime::asText(Bool withSeconds) const { return DateText(*this, withSeconds, u':'); }
Str DateTime::asFileNameText(Bool withSeconds) const { return DateText(*this, withSeconds, u','); }

// --- byte forms ---

static void PutYear(Byte *out, Int year) {
  for (Int k = 0; k < 4; k++) out[k] = Byte(UInt(year) >> (8 * k));
}
// Each byte is widened to UInt before its shift; as a promoted int, a high byte of 128 or more
// would shift into the sign bit.
static Int GetYear(const Byte *in) { return Int(UInt(in[0]) | UInt(in[1]) << 8 | UInt(in[2]) << 16 | UInt(in[3]) << 24); }

void DateTime::toMemoryForm(Byte (&out)[MEMORY_FORM_SIZE]) const {
  // The padding is written as zeros whatever the object holds there, so equal times give equal
  // bytes.
  const Byte head[8] = {second, minute, hour, day, month, 0, 0, 0};
  std::memcpy(out, head, 8);
  PutYear(out + 8, year);
}

void DateTime::fromMemoryForm(const Byte (&in)[MEMORY_FORM_SIZE]) {
  std::memset(static_cast<void *>(this), 0, sizeof(*this));
  second = in[0];
  minute = in[1];
  hour = in[2];
  day = in[3];
  month = in[4];
  year = GetYear(in + 8);
}

void DateTime::toSaveForm(Byte (&out)[SAVE_FORM_SIZE]) const {
  const Byte head[5] = {second, minute, hour, day, month};
  std::memcpy(out, head, 5);
  PutYear(out + 5, year);
}

void DateTime::fromSaveForm(const Byte *data, Int size) {
  // Starts zeroed so that short input leaves the missing fields 0. With null data or no bytes, day
  // and month are 0, which isValid rejects.
  Byte in[SAVE_FORM_SIZE] = {};
  if (data && size > 0) std::memcpy(in, data, size_t(size < SAVE_FORM_SIZE ? size : SAVE_FORM_SIZE));
  std::memset(static_cast<void *>(this), 0, sizeof(*this));
  second = in[0];
  minute = in[1];
  hour = in[2];
  day = in[3];
  month = in[4];
  year = GetYear(in + 5);
}

Bool DateTime::save(File &f) const {
  Byte form[SAVE_FORM_SIZE];
  toSaveForm(form);
  return f.put(form, SAVE_FORM_SIZE);
}

Bool DateTime::load(File &f) {
  Byte form[SAVE_FORM_SIZE];
  Int n = f.getPartial(form, SAVE_FORM_SIZE);
  // Runs after a short read too: the object is overwritten even when load returns false, and only
  // the n bytes read are used from the uninitialised buffer.
  fromSaveForm(form, n);
  return n == SAVE_FORM_SIZE;
}

} // namespace KV
