// Calendar and DOS date-time conversions of file times.
#include <gtest/gtest.h>

#include "platform/FileTime.h"

namespace qv::platform {
namespace {

// Valid dates go to a file time and back field by field, while invalid ones must be refused by
// CalendarToFileTime and skip the way back.
TEST(FileTime, CalendarRoundTripsAndRanges) {
  struct Case {
    CalendarTime c;
    bool valid;
  };
  // The leap rule is tried from both sides: 2000 divides by 400 and has a 29 February, 1900
  // divides by 100 alone and has none. The last day of 1600 lies just before the first case,
  // 1601-01-01, and hour 24 is refused instead of rolling into the next day.
  const Case cases[] = {
      {{1601, 1, 1, 0, 0, 0, 0}, true},           {{1970, 1, 1, 0, 0, 0, 0}, true},
      {{2000, 2, 29, 23, 59, 59, 9999999}, true}, {{1900, 2, 29, 0, 0, 0, 0}, false},
      {{2023, 13, 1, 0, 0, 0, 0}, false},         {{2023, 4, 31, 0, 0, 0, 0}, false},
      {{1600, 12, 31, 0, 0, 0, 0}, false},        {{2024, 1, 1, 24, 0, 0, 0}, false},
  };
  for (const auto& k : cases) {
    int64_t ft = 0;
    ASSERT_EQ(CalendarToFileTime(k.c, ft), k.valid) << k.c.year << "-" << k.c.month << "-" << k.c.day;
    if (!k.valid) continue;
    CalendarTime back;
    ASSERT_TRUE(FileTimeToCalendar(ft, back));
    EXPECT_EQ(back.year, k.c.year);
    EXPECT_EQ(back.month, k.c.month);
    EXPECT_EQ(back.day, k.c.day);
    EXPECT_EQ(back.hour * 3600 + back.minute * 60 + back.second,
              k.c.hour * 3600 + k.c.minute * 60 + k.c.second);
    // Units are steps of 100 ns, so 9999999 is the last one before the next second.
    EXPECT_EQ(back.units, k.c.units);
  }
  int64_t epoch;
  ASSERT_TRUE(CalendarToFileTime({1970, 1, 1, 0, 0, 0, 0}, epoch));
  EXPECT_EQ(epoch, kUnixEpochFileTime);
  CalendarTime c;
  EXPECT_FALSE(FileTimeToCalendar(-1, c));
}

TEST(FileTime, DosDateTimeDropsOddSecondsAndFractions) {
  int64_t ft;
  // DOS times count seconds in steps of two, so 10:00:01.5 comes back as 10:00:00.
  ASSERT_TRUE(CalendarToFileTime({2020, 6, 15, 10, 0, 1, 5000000}, ft));
  uint16_t d, t;
  ASSERT_TRUE(FileTimeToDosDateTime(ft, d, t));
  int64_t back;
  ASSERT_TRUE(DosDateTimeToFileTime(d, t, back));
  int64_t expect;
  ASSERT_TRUE(CalendarToFileTime({2020, 6, 15, 10, 0, 0, 0}, expect));
  EXPECT_EQ(back, expect);
  // DOS dates begin with 1980, so the day before has no DOS form.
  ASSERT_TRUE(CalendarToFileTime({1979, 12, 31, 0, 0, 0, 0}, ft));
  EXPECT_FALSE(FileTimeToDosDateTime(ft, d, t));
}

TEST(FileTime, TimespecRoundTripKeeps100nsUnits) {
  struct timespec ts {
    1'600'000'000, 123'456'789
  };
  // 123,456,789 ns make 1,234,567 whole units of 100 ns; the last 89 ns are lost.
  struct timespec back = TimespecFromFileTime(FileTimeFromTimespec(ts));
  EXPECT_EQ(back.tv_sec, ts.tv_sec);
  EXPECT_EQ(back.tv_nsec, 123'456'700);
}

}  // namespace
}  // namespace qv::platform
