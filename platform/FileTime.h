// File times: 64-bit counts of 100-nanosecond units since 1 January 1601,
// the form every entry time takes in the engine, with their calendar and DOS
// date-time conversions. Calendar conversions never apply a time zone: a
// local file time gives local calendar fields.
#pragma once

#include <cstdint>
#include <ctime>

namespace qv::platform {

constexpr int64_t kFileTimeUnitsPerSecond = 10'000'000;
constexpr int64_t kFileTimeUnitsPerHour = 3600 * kFileTimeUnitsPerSecond;
// 1970-01-01 as a file time.
constexpr int64_t kUnixEpochFileTime = 116'444'736'000'000'000;

int64_t FileTimeFromTimespec(const struct timespec& ts);
struct timespec TimespecFromFileTime(int64_t ft);
// The current offset of local time from UTC, in file-time units (the offset
// of now, applied to every time alike).
int64_t LocalOffset();
inline int64_t UtcToLocalFileTime(int64_t ft) { return ft + LocalOffset(); }
inline int64_t LocalToUtcFileTime(int64_t ft) { return ft - LocalOffset(); }
// Now, as a local file time.
int64_t NowLocalFileTime();

struct CalendarTime {
  int year = 1601, month = 1, day = 1;  // month 1-12
  int hour = 0, minute = 0, second = 0;
  int units = 0;  // 100-ns units within the second
};

// False for a negative time or one past the year 30827.
bool FileTimeToCalendar(int64_t ft, CalendarTime& out);
// False when a field is out of its range (day checked against the month).
bool CalendarToFileTime(const CalendarTime& c, int64_t& ft);

// DOS date-time: 2-second resolution, years 1980-2107; odd seconds and
// fractions are dropped. False when the time is outside that range.
bool FileTimeToDosDateTime(int64_t ft, uint16_t& date, uint16_t& time);
bool DosDateTimeToFileTime(uint16_t date, uint16_t time, int64_t& ft);

}  // namespace qv::platform
