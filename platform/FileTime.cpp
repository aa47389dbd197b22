/*
 * Converts file times to and from Unix timespecs, calendar fields and packed DOS words, using
 * integer arithmetic throughout. Calendar work goes through a day count: a file time is split into
 * whole days and a rest, and two private helpers map days since 1970 to dates and back. The DOS
 * conversions pass through CalendarTime and so share its range checks. The time zone enters
 * through LocalOffset, which reads the clock again at each call.
 */
#include "platform/FileTime.h"

namespace qv::platform {

namespace {

constexpr int64_t kUnitsPerDay = 86400 * kFileTimeUnitsPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years start in March here, so a leap day comes last in its year and one linear formula gives
  // the month starts. 1970-01-01 becomes day 306 of year 1969: era 4, yoe 369, doe 135080, and 4 *
  // 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  // Division truncates toward zero, so a negative count is shifted first to get the floor; doe
  // then stays within 0-146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDays = 134774;

}  // namespace

int64_t FileTimeFromTimespec(const struct timespec& ts) {
  return kUnixEpochFileTime + static_cast<int64_t>(ts.tv_sec) * kFileTimeUnitsPerSecond +
         ts.tv_nsec / 100;
}

struct timespec TimespecFromFileTime(int64_t ft) {
  int64_t rel = ft - kUnixEpochFileTime;
  int64_t sec = rel / kFileTimeUnitsPerSecond;
  int64_t rem = rel % kFileTimeUnitsPerSecond;
  // A fraction before 1970 leaves a negative rest, but tv_nsec must not be negative. One unit
  // before 1970 gives sec -1 and tv_nsec 999,999,900.
  if (rem < 0) {
    rem += kFileTimeUnitsPerSecond;
    --sec;
  }
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rem * 100);
  return ts;
}

int64_t LocalOffset() {
  time_t now = time(nullptr);
  struct tm lt {};
  if (!localtime_r(&now, &lt)) return 0;
  return static_cast<int64_t>(lt.tm_gmtoff) * kFileTimeUnitsPerSecond;
}

int64_t NowLocalFileTime() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return UtcToLocalFileTime(FileTimeFromTimespec(ts));
}

bool FileTimeToCalendar(int64_t ft, CalendarTime& out) {
  if (ft < 0) return false;
  int64_t days = ft / kUnitsPerDay;
  int64_t rest = ft % kUnitsPerDay;
  int y, m, d;
  CivilFromDays(days - kEpochDays, y, m, d);
  if (y > 30827) return false;
  out.year = y;
  out.month = m;
  out.day = d;
  int64_t secs = rest / kFileTimeUnitsPerSecond;
  out.units = static_cast<int>(rest % kFileTimeUnitsPerSecond);
  out.hour = static_cast<int>(secs / 3600);
  out.minute = static_cast<int>(secs / 60 % 60);
  out.second = static_cast<int>(secs % 60);
  return true;
}

bool CalendarToFileTime(const CalendarTime& c, int64_t& ft) {
  if (c.year < 1601 || c.year > 30827 || c.month < 1 || c.month > 12 || c.day < 1 ||
      c.day > DaysInMonth(c.year, c.month) || c.hour < 0 || c.hour > 23 || c.minute < 0 ||
      c.minute > 59 || c.second < 0 || c.second > 59 || c.units < 0 ||
      c.units >= kFileTimeUnitsPerSecond)
    return false;
  int64_t days =
      DaysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)) + kEpochDays;
  ft = days * kUnitsPerDay + (c.hour * 3600 + c.minute * 60 + c.second) * kFileTimeUnitsPerSecond +
       c.units;
  return true;
}

bool FileTimeToDosDateTime(int64_t ft, uint16_t& date, uint16_t& time) {
  CalendarTime c;
  if (!FileTimeToCalendar(ft, c) || c.year < 1980 || c.year > 2107) return false;
  date = static_cast<uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
  time = static_cast<uint16_t>((c.hour << 11) | (c.minute << 5) | (c.second / 2));
  return true;
}

bool DosDateTimeToFileTime(uint16_t date, uint16_t time, int64_t& ft) {
  CalendarTime c;
  c.year = 1980 + (date >> 9);
  c.month = (date >> 5) & 15;
  c.day = date & 31;
  c.hour = time >> 11;
  c.minute = (time >> 5) & 63;
  c.second = (time & 31) * 2;
  // The bit fields can hold impossible values, such as month 0 or a seconds field of 30, which
  // gives 60; the range checks there refuse them.
  return CalendarToFileTime(c, ft);
}

}  // namespace qv::platform
