/*
 * Checks DateTime's calendar arithmetic, comparisons, text forms, byte forms and file form. D
 * builds a value without validating it, so impossible dates can be tried too, and T prints the six
 * fields from year to second, so one string comparison covers them together. Fixed byte arrays pin
 * down the 12-byte memory form and the 9-byte save form, and the file test passes the latter
 * through a File held in memory. The local time test runs in a fixture that replaces the TZ
 * variable and puts it back afterwards.
 */
#include "misc/DateTime.h"
#include "misc/File.h"

#include <gtest/gtest.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

using namespace KV;

static std::u16string S(const Str &s) { return s.text(); }

// Fields other than the year are cut to a Byte, so wrong values such as month 13 or hour 24 arrive
// unchanged as long as they fit 0..255.
static DateTime D(Int year, Int month, Int day, Int hour = 0, Int minute = 0, Int second = 0) {
  DateTime d;
  d.year = year;
  d.month = Byte(month);
  d.day = Byte(day);
  d.hour = Byte(hour);
  d.minute = Byte(minute);
  d.second = Byte(second);
  return d;
}
static std::string T(const DateTime &d) {
  Str s = d.asText(true);
  // Narrows unit by unit, which loses nothing because the text holds only digits, "-", ":" and
  // blanks.
  return std::string(s.text(), s.text() + s.length());
}

TEST(DateTime, ConstructorClearsAllTwelveBytes) {
  // The object is built over bytes of 0xCD because fresh stack memory might be zero by chance. The
  // loop also covers the three padding bytes between month and year, which matter wherever the
  // record is compared or copied as raw bytes.
  alignas(DateTime) Byte garbage[sizeof(DateTime)];
  std::memset(garbage, 0xCD, sizeof(garbage));
  DateTime *d = new (garbage) DateTime;
  for (Byte b : garbage) EXPECT_EQ(b, 0);
  EXPECT_FALSE(d->isValid());
}

TEST(DateTime, MonthTables) {
  // sum holds the days before month m when it is compared, so for March it is 31 + 28 = 59. Both
  // tables are read from index 1 and describe a year without a leap day.
  Int sum = 0;
  for (Int m = 1; m <= 12; m++) {
    EXPECT_EQ(MonthStartDays[m], sum) << m;
    sum += MonthDays[m];
  }
  EXPECT_EQ(sum, 365);
}

TEST(DateTime, LeapYearsAndValidity) {
  struct Leap { Int year; Bool leap; };
  // Year 0 exists and counts as a leap year, and the rule carries on below it: -100 divides by 100
  // but not by 400, so it is an ordinary year, while -400 is a leap year.
  const Leap leaps[] = {{2000, true}, {1900, false}, {2012, true}, {2011, false}, {-4, true}, {-100, false}, {-400, true}, {0, true}};
  for (const Leap &c : leaps) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;

  struct Case { DateTime d; Bool valid; };
  // Each refused row is one step past a limit, such as April 31, hour 24 or second 60, so a leap
  // second is refused as well. Negative years are valid.
  const Case cases[] = {
      {D(2000, 2, 29), true},  {D(1900, 2, 29), false}, {D(2011, 2, 29), false}, {D(2012, 4, 31), false},
      {D(2012, 4, 30), true},  {D(2012, 1, 0), false},  {D(2012, 0, 1), false},  {D(2012, 13, 1), false},
      {D(2012, 12, 31, 23, 59, 59), true}, {D(2012, 1, 1, 24), false}, {D(2012, 1, 1, 0, 60), false},
      {D(2012, 1, 1, 0, 0, 60), false},    {D(2012, 2, 30), false},    {D(-44, 3, 15), true},
  };
  for (const Case &c : cases) EXPECT_EQ(c.d.isValid(), c.valid) << T(c.d);
  EXPECT_EQ(T(DateTime().setMinimum()), "1601-01-02 00:00:00");
  EXPECT_TRUE(DateTime().setMinimum().isValid());
}

TEST(DateTime, NextDayAndNextSecond) {
  // day is the text expected after nextDay, which keeps the time, and second the one after
  // nextSecond, which carries upwards. From 2011-12-31 23:59:59 the first gives 2012-01-01
  // 23:59:59 and the second 2012-01-01 00:00:00.
  struct Case { DateTime from; const char *day, *second; };
  const Case cases[] = {
      {D(2012, 2, 28, 10, 20, 30), "2012-02-29 10:20:30", "2012-02-28 10:20:31"},
      {D(2011, 2, 28), "2011-03-01 00:00:00", "2011-02-28 00:00:01"},
      {D(2011, 12, 31, 23, 59, 59), "2012-01-01 23:59:59", "2012-01-01 00:00:00"},
      {D(2012, 2, 29, 23, 59, 59), "2012-03-01 23:59:59", "2012-03-01 00:00:00"},
      {D(2012, 4, 30, 12, 59, 59), "2012-05-01 12:59:59", "2012-04-30 13:00:00"},
      {D(2012, 1, 30, 23, 59, 59), "2012-01-31 23:59:59", "2012-01-31 00:00:00"},
      {D(-1, 12, 31), "0-01-01 00:00:00", "-1-12-31 00:00:01"},
      {D(INT_MAX, 12, 31), "-2147483648-01-01 00:00:00", "2147483647-12-31 00:00:01"}, // wraps, no overflow
  };
  for (const Case &c : cases) {
    // Both calls change the object in place, so each gets its own copy.
    DateTime d = c.from, s = c.from;
    EXPECT_EQ(T(d.nextDay()), c.day) << T(c.from);
    EXPECT_EQ(T(s.nextSecond()), c.second) << T(c.from);
  }
  // A month outside 1..12 always rolls over.
  DateTime bad = D(2012, 13, 29);
  EXPECT_EQ(T(bad.nextDay()), "2013-01-01 00:00:00");
}

TEST(DateTime, DayNumbersCountDays) {
  // Year 0 has 366 days, so this number fits a count that starts with 0 on January 1 of year 0.
  EXPECT_EQ(D(1, 1, 1).dayNumber(), 366);
  // Each step of a day adds one, across four centuries of leap rules.
  DateTime d = D(1599, 1, 1);
  Int n = d.dayNumber();
  // The walk passes 1700, 1800, 1900, 2100, 2200 and 2300, which have no leap day, and 1600, 2000
  // and 2400, which do. The assertion stops at the first wrong step, since the days after it would
  // fail too.
  while (d.year < 2402) {
    d.nextDay();
    ASSERT_EQ(d.dayNumber(), ++n) << T(d);
  }
  EXPECT_EQ(D(2000, 3, 1).dayNumber() - D(2000, 2, 28).dayNumber(), 2);
  EXPECT_EQ(D(1900, 3, 1).dayNumber() - D(1900, 2, 28).dayNumber(), 1);
}

TEST(DateTime, Compare) {
  EXPECT_EQ(CompareDateTime(D(2012, 1, 26, 9, 5, 7), D(2012, 1, 26, 9, 5, 7)), 0);
  EXPECT_EQ(CompareDateTime(D(2013, 1, 1), D(2012, 12, 31, 23, 59, 59)), 1); // the year decides first
  EXPECT_EQ(CompareDateTime(D(2012, 12, 31, 23, 59, 59), D(2013, 1, 1)), -1);
  // The later date has the smaller day and hour, so the month has to be compared before them.
  EXPECT_EQ(CompareDateTime(D(2012, 5, 1), D(2012, 4, 30, 23)), 1);
  EXPECT_EQ(CompareDateTime(D(2012, 5, 1, 0, 0, 1), D(2012, 5, 1)), 1);
  EXPECT_EQ(CompareDateTime(D(-5, 1, 1), D(5, 1, 1)), -1);
}

TEST(DateTime, CompareApproxWithinOneSecond) {
  // result is 0 when the two moments are no further apart than the tolerance, otherwise the sign
  // of a against b. With one second allowed, 09:05:07 equals 09:05:08 but comes before 09:05:09.
  struct Case { DateTime a, b; Int result; };
  const Case cases[] = {
      {D(2012, 1, 26, 9, 5, 7), D(2012, 1, 26, 9, 5, 8), 0},
      {D(2012, 1, 26, 9, 5, 7), D(2012, 1, 26, 9, 5, 9), -1},
      {D(2012, 1, 26, 9, 5, 9), D(2012, 1, 26, 9, 5, 7), 1},
      {D(2012, 2, 29, 23, 59, 59), D(2012, 3, 1, 0, 0, 0), 0},  // across midnight
      {D(2012, 3, 1, 0, 0, 0), D(2012, 2, 29, 23, 59, 59), 0},
      {D(2012, 3, 1, 0, 0, 1), D(2012, 2, 29, 23, 59, 59), 1},
      {D(2011, 12, 31, 23, 59, 59), D(2012, 1, 1, 0, 0, 0), 0}, // across a year end
      {D(2011, 12, 31, 23, 59, 59), D(2012, 1, 1, 0, 0, 1), -1},
      {D(2012, 1, 1, 0, 0, 0), D(2011, 12, 31, 23, 59, 59), 0},
      {D(2012, 1, 1, 0, 0, 0), D(2012, 1, 2, 0, 0, 0), -1},
      {D(INT_MAX, 12, 31), D(INT_MIN, 1, 1), 1},                 // counted exactly, no overflow
      {D(INT_MIN, 1, 1), D(INT_MAX, 12, 31), -1},
  };
  for (const Case &c : cases) EXPECT_EQ(CompareDateTimeApprox(c.a, c.b, 1), c.result) << T(c.a) << " " << T(c.b);
  // The tolerance is inclusive: a distance of exactly 3600 seconds still counts as equal, 3601
  // does not.
  EXPECT_EQ(CompareDateTimeApprox(D(2012, 1, 1), D(2012, 1, 1, 1), 3600), 0);
  EXPECT_EQ(CompareDateTimeApprox(D(2012, 1, 1), D(2012, 1, 1, 1, 0, 1), 3600), -1);
}

TEST(DateTime, TextForms) {
  DateTime d = D(2012, 1, 26, 9, 5, 7);
  EXPECT_EQ(S(d.asText(false)), u"2012-01-26 09:05");
  EXPECT_EQ(S(d.asText(true)), u"2012-01-26 09:05:07");
  // Commas stand in for the colons, which Windows does not allow in file names.
  EXPECT_EQ(S(d.asFileNameText(false)), u"2012-01-26 09,05");
  EXPECT_EQ(S(d.asFileNameText(true)), u"2012-01-26 09,05,07");
  // The year is printed without padding, so year 5 is "5" and not "0005"; the other fields have
  // two digits.
  EXPECT_EQ(S(D(5, 1, 1).asText(true)), u"5-01-01 00:00:00");
  EXPECT_EQ(S(D(-44, 3, 15, 12).asText(false)), u"-44-03-15 12:00");
  EXPECT_EQ(S(D(12345, 12, 31, 23, 59).asText(false)), u"12345-12-31 23:59");
}

// 2012-01-26 09:05:07, field by field, year little-endian (2012 = 0x07DC).
TEST(DateTime, MemoryFormFixture) {
  // The order is second, minute, hour, day (0x1A = 26), month, three padding bytes and then the
  // year in four bytes.
  const Byte fixture[12] = {0x07, 0x05, 0x09, 0x1A, 0x01, 0x00, 0x00, 0x00, 0xDC, 0x07, 0x00, 0x00};
  Byte out[DateTime::MEMORY_FORM_SIZE];
  DateTime d = D(2012, 1, 26, 9, 5, 7);
  d.toMemoryForm(out);
  EXPECT_EQ(std::memcmp(out, fixture, 12), 0);
  // The record in memory is the same bytes: pak entries copy it as it is.
  EXPECT_EQ(std::memcmp(&d, fixture, 12), 0);

  DateTime back;
  back.fromMemoryForm(fixture);
  EXPECT_EQ(T(back), "2012-01-26 09:05:07");

  // Four bytes of 0xFF make year -1. The padding is 0xEE here, to show that reading does not
  // depend on zeros there.
  const Byte negative[12] = {59, 59, 23, 31, 12, 0xEE, 0xEE, 0xEE, 0xFF, 0xFF, 0xFF, 0xFF}; // padding ignored
  back.fromMemoryForm(negative);
  EXPECT_EQ(T(back), "-1-12-31 23:59:59");
}

TEST(DateTime, SaveFormFixture) {
  // Same order as the memory form but without the padding, so the year starts at offset 5 and the
  // record takes 9 bytes.
  const Byte fixture[9] = {0x07, 0x05, 0x09, 0x1A, 0x01, 0xDC, 0x07, 0x00, 0x00};
  Byte out[DateTime::SAVE_FORM_SIZE];
  D(2012, 1, 26, 9, 5, 7).toSaveForm(out);
  EXPECT_EQ(std::memcmp(out, fixture, 9), 0);

  DateTime back;
  back.fromSaveForm(fixture, 9);
  EXPECT_EQ(T(back), "2012-01-26 09:05:07");

  // A cut stream: what could not be read is 0, nothing is validated.
  back.fromSaveForm(fixture, 6);
  // Six bytes end after the lowest byte of the year, so 0x07DC comes back as 0xDC = 220.
  EXPECT_EQ(back.year, 0xDC);
  EXPECT_EQ(back.month, 1);
  // Two bytes hold only second and minute; the fields after them must be cleared, as back still
  // has values from the previous read.
  back.fromSaveForm(fixture, 2);
  EXPECT_EQ(T(back), "0-00-00 00:05:07");
  // A null pointer reads like an empty stream, whatever length is given with it.
  back.fromSaveForm(nullptr, 9);
  EXPECT_EQ(T(back), "0-00-00 00:00:00");
  const Byte garbage[9] = {200, 99, 77, 0, 40, 0xFF, 0xFF, 0xFF, 0x7F};
  back.fromSaveForm(garbage, 9);
  EXPECT_EQ(back.second, 200);
  EXPECT_EQ(back.year, INT_MAX);
  EXPECT_FALSE(back.isValid());
}

TEST(DateTime, UtcNowMatchesTheSystemClock) {
  DateTime now;
  now.setUtcNow();
  time_t t = time(nullptr);
  tm u;
  gmtime_r(&t, &u);
  EXPECT_TRUE(now.isValid());
  // tm counts years from 1900 and months from 0. Two seconds are allowed because the clock can
  // tick between the two readings.
  EXPECT_EQ(CompareDateTimeApprox(now, D(u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec), 2), 0);
}

// The zone is replaced for the test: the offset that held at each moment is applied.
class DateTimeZone : public testing::Test {
 protected:
  // The text is copied because setenv may invalidate the pointer from getenv. had is kept apart
  // from it, since a TZ that is set but empty differs from one that is not set.
  std::string saved;
  Bool had = false;
  void SetUp() override {
    const char *tz = std::getenv("TZ");
    had = tz != nullptr;
    if (tz) saved = tz;
    // In this POSIX notation -1 means one hour ahead of UTC. Summer time runs from the last Sunday
    // of March to the last Sunday of October, and no installed zone data is needed for it.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library take over the changed variable; TearDown needs the same call after
    // restoring it.
    tzset();
  }
  void TearDown() override {
    if (had) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
};

TEST_F(DateTimeZone, UtcToLocal) {
  struct Case { DateTime utc; const char *local; };
  const Case cases[] = {
      {D(2011, 12, 31, 23, 30), "2012-01-01 00:30:00"}, // winter: +1 h, across a year end
      {D(2012, 7, 1, 12, 0, 5), "2012-07-01 14:00:05"}, // summer: +2 h
      {D(2012, 2, 29, 23, 0), "2012-03-01 00:00:00"},
  };
  for (const Case &c : cases) {
    DateTime d = c.utc;
    EXPECT_EQ(T(d.utcToLocal()), c.local) << T(c.utc);
  }
  // 2011 has no February 29. One hour more would have moved it to the next day, so the unchanged
  // text shows that no offset was applied.
  DateTime invalid = D(2011, 2, 29, 23);
  EXPECT_EQ(T(invalid.utcToLocal()), "2011-02-29 23:00:00"); // left as it was
}

// --- file form ---

TEST(DateTime, SaveAndLoadThroughAFile) {
  File f;
  f.writeMemory();
  EXPECT_TRUE(D(2012, 1, 26, 9, 5, 7).save(f));
  EXPECT_TRUE(D(1999, 12, 31, 23, 59, 58).save(f));
  EXPECT_EQ(f.size(), 18);
  // Writing left the position at the end, so it goes back to the start before each reading pass.
  f.pos(0);
  Byte first[9];
  f.get(first, 9);
  const Byte fixture[9] = {0x07, 0x05, 0x09, 0x1A, 0x01, 0xDC, 0x07, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(first, fixture, 9), 0);

  f.pos(0);
  DateTime a, b;
  EXPECT_TRUE(a.load(f));
  EXPECT_TRUE(b.load(f));
  EXPECT_EQ(T(a), "2012-01-26 09:05:07");
  EXPECT_EQ(T(b), "1999-12-31 23:59:58");

  // At the end of the stream what could not be read becomes 0.
  File cut(fixture, 3);
  // The load reports failure but still changes a: second, minute and hour come from the three
  // bytes, and the old day, month and year are replaced by 0.
  EXPECT_FALSE(a.load(cut));
  EXPECT_EQ(T(a), "0-00-00 09:05:07");
  // This File was never opened, so save has nowhere to write and returns false.
  File closed;
  EXPECT_FALSE(a.save(closed));
}
