/*
 * Compares file times, hashes file contents, and turns file times into text and back. Two
 * independent hashes are offered: a 32-bit table checksum whose whole state is the value passed
 * along, and an XXH3-128 digest whose state TDigestState owns. Formatting and parsing both take
 * the field order from FieldOrder and the separators from the regional settings. Formatting works
 * from a cached picture of those settings, while parsing asks for them on each call and moves one
 * Scanner through the text.
 */
#include "folders/core/EntryCompare.h"

#include <array>
#include <cctype>
#include <cstring>
#include <new>
#include <stdexcept>

// Inline: the functions are compiled in, with no library to load.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "platform/FileTime.h"
#include "platform/Locale.h"

namespace qv {

int CompareTimes(int64_t a, int64_t b, bool tolerance) {
  if (!tolerance) return a < b ? -1 : a > b ? 1 : 0;
  // The 2 seconds are 20,000,000 units, and a gap of exactly that is still equal. Equality does
  // not carry over: 0 equals 15,000,000 and that equals 30,000,000, yet 0 is earlier than
  // 30,000,000, so the tolerant form cannot serve as a sort order.
  const int64_t d = a - b;
  if (d > 20'000'000) return 1;
  if (d < -20'000'000) return -1;
  return 0;
}

namespace {

// Tests bit 27, not bit 31 as the published CRC-32 table does; stored
// snapshot checksums depend on this exact table.
std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t v = n << 24;
    // For n = 8 the tested bit is set at once: 0x08000000 becomes 0x10000000 ^ 0x04C11DB7 =
    // 0x14C11DB7 in the first round.
    for (int k = 0; k < 8; ++k) v = (v & 0x08000000u) ? (v << 1) ^ 0x04C11DB7u : v << 1;
    t[n] = v;
  }
  return t;
}

// Not changed once built, so threads can compute checksums at the same time without a lock.
const std::array<uint32_t, 256> kTable = MakeTable();

std::string Upper(std::string s) {
  // Without the cast, a byte above 127 is negative where char is signed, and std::toupper is
  // undefined for that.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Two(int v) {
  // Only the last two digits count: 2007 and 7 both give "07".
  std::string s = std::to_string(v % 100);
  return s.size() < 2 ? "0" + s : s;
}

// 0 day-month-year, 1 year-month-day, 2 month-day-year.
int FieldOrder(const std::string& shortDate) {
  for (char c : shortDate) {
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u == 'D') return 0;
    if (u == 'Y') return 1;
    if (u == 'M') return 2;
  }
  return 2;
}

}  // namespace

TDigestState::TDigestState(bool active) {
  // An idle state leaves state_ null, which the destructor, Update and Digest test before calling
  // xxHash.
  if (!active) return;
  state_ = XXH3_createState();
  if (!state_) throw std::bad_alloc();
  XXH3_128bits_reset(static_cast<XXH3_state_t*>(state_));
}

TDigestState::~TDigestState() {
  if (state_) XXH3_freeState(static_cast<XXH3_state_t*>(state_));
}

void TDigestState::Update(const void* bytes, size_t count) {
  if (state_) XXH3_128bits_update(static_cast<XXH3_state_t*>(state_), bytes, count);
}

namespace {
TDigest Canonical(XXH128_hash_t h) {
  XXH128_canonical_t c;
  XXH128_canonicalFromHash(&c, h);
  TDigest d;
  std::memcpy(d.data(), c.digest, d.size());
  return d;
}
}  // namespace

// Does not disturb the running state, so more pieces may follow.
TDigest TDigestState::Digest() const {
  return state_ ? Canonical(XXH3_128bits_digest(static_cast<XXH3_state_t*>(state_))) : TDigest{};
}

TDigest DigestOf(std::string_view bytes) { return Canonical(XXH3_128bits(bytes.data(), bytes.size())); }

std::string DigestText(const TDigest& d) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : d) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The value carries everything needed to go on, so a file read in pieces gets the same checksum as
// one read whole, provided the pieces come in order.
uint32_t UpdateChecksum(uint32_t value, const void* bytes, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < count; ++i) value = kTable[(p[i] ^ (value >> 24)) & 0xFFu] ^ (value << 8);
  return value;
}

namespace {

// What FormatFileTime takes from the settings, worked out once per change.
struct TTimePicture {
  unsigned generation = 0;
  bool fullYear, monthName, month2, day2, hour2, marker;
  int order;
  std::string dateSep, timeSep, morning, afternoon;
  std::array<std::string, 12> months;
};

// The cached picture is refilled in place when the generation changes, without a lock, so calls
// must not overlap on different threads.
const TTimePicture& TimePicture() {
  static TTimePicture p;
  if (p.generation == platform::RegionalGeneration()) return p;
  const platform::RegionalSettings& rs = platform::Regional();
  const std::string df = Upper(rs.shortDate), tf = Upper(rs.longTime);
  p.fullYear = df.find("YYYY") != std::string::npos;
  // "MMM" contains "MM", so month2 is set as well; FormatFileTime therefore has to test monthName
  // first.
  p.monthName = df.find("MMM") != std::string::npos;
  p.month2 = df.find("MM") != std::string::npos;
  p.day2 = df.find("DD") != std::string::npos;
  p.hour2 = tf.find("HH") != std::string::npos;
  p.marker = tf.find("AMPM") != std::string::npos;
  p.order = FieldOrder(rs.shortDate);
  p.dateSep = rs.dateSeparator;
  p.timeSep = rs.timeSeparator;
  p.morning = Lower(rs.morning);
  p.afternoon = Lower(rs.afternoon);
  p.months = rs.monthAbbrev;
  // Set last, so that a refill cut short by an exception is done again on the next call.
  p.generation = platform::RegionalGeneration();
  return p;
}

}  // namespace

// With "M/d/yy", "h:mm:ss" and the usual separators, 5 March 2007 14:08:09 becomes "3/5/07
// 14:08:09 ". The blank at the end stays when there is no marker; the parser skips it.
std::string FormatFileTime(int64_t time) {
  platform::CalendarTime c;
  if (!platform::FileTimeToCalendar(time, c)) return "?";
  const TTimePicture& p = TimePicture();
  std::string year = p.fullYear ? std::to_string(c.year) : Two(c.year);
  std::string month = p.monthName ? p.months[c.month - 1]
                      : p.month2  ? Two(c.month)
                                  : std::to_string(c.month);
  std::string day = p.day2 ? Two(c.day) : std::to_string(c.day);
  const std::string* f[3];
  switch (p.order) {
    case 0:
      f[0] = &day;
      f[1] = &month;
      f[2] = &year;
      break;
    case 1:
      f[0] = &year;
      f[1] = &month;
      f[2] = &day;
      break;
    default:
      f[0] = &month;
      f[1] = &day;
      f[2] = &year;
      break;
  }
  std::string out;
  out.reserve(32);
  out += *f[0];
  out += p.dateSep;
  out += *f[1];
  out += p.dateSep;
  out += *f[2];
  out += ' ';
  out += p.hour2 ? Two(c.hour) : std::to_string(c.hour);
  out += p.timeSep;
  out += Two(c.minute);
  out += p.timeSep;
  out += Two(c.second);
  out += ' ';
  if (p.marker) out += c.hour >= 12 ? p.afternoon : p.morning;
  return out;
}

namespace {

// A cursor over text it only refers to, so the text must outlive it. A reader that fails may still
// have moved past blanks, but not past anything else.
struct Scanner {
  const std::string& s;
  size_t i = 0;
  void Blanks() {
    while (i < s.size() && s[i] == ' ') ++i;
  }
  // Stops after six digits, so v cannot overflow; "1234567" gives 123456 and leaves "7" for the
  // next reader.
  bool Number(int& v) {
    Blanks();
    size_t start = i;
    v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && i - start < 6)
      v = v * 10 + (s[i++] - '0');
    return i > start;
  }
  bool Literal(const std::string& lit) {
    Blanks();
    // An empty literal would match anywhere without moving, so it counts as absent.
    if (lit.empty() || s.compare(i, lit.size(), lit) != 0) return false;
    i += lit.size();
    return true;
  }
  bool LiteralNoCase(const std::string& lit) {
    Blanks();
    if (lit.empty() || i + lit.size() > s.size()) return false;
    for (size_t k = 0; k < lit.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(s[i + k])) !=
          std::tolower(static_cast<unsigned char>(lit[k])))
        return false;
    i += lit.size();
    return true;
  }
  bool AtEnd() {
    Blanks();
    return i >= s.size();
  }
};

[[noreturn]] void Invalid(const std::string& text) {
  throw std::invalid_argument("'" + text + "' is not a valid date and time");
}

}  // namespace

int64_t ParseFileTime(const std::string& text) {
  const platform::RegionalSettings& rs = platform::Regional();
  Scanner sc{text};
  int n[3] = {0, 0, 0};
  int count = 0;
  if (!sc.Number(n[0])) Invalid(text);
  count = 1;
  while (count < 3 && sc.Literal(rs.dateSeparator)) {
    if (!sc.Number(n[count])) Invalid(text);
    ++count;
  }
  if (count < 2) Invalid(text);
  platform::CalendarTime c;
  platform::CalendarTime now;
  platform::FileTimeToCalendar(platform::NowLocalFileTime(), now);
  const int order = FieldOrder(rs.shortDate);
  int year = now.year;
  if (count == 3) {
    switch (order) {
      case 0:
        c.day = n[0];
        c.month = n[1];
        year = n[2];
        break;
      case 1:
        year = n[0];
        c.month = n[1];
        c.day = n[2];
        break;
      default:
        c.month = n[0];
        c.day = n[1];
        year = n[2];
        break;
    }
  } else if (order == 0) {
    c.day = n[0];
    c.month = n[1];
  } else {
    // With the year first, two numbers are still month and day, the year being the part left out.
    c.month = n[0];
    c.day = n[1];
  }
  // Two digits name the year within 50 years of now, so that what
  // FormatFileTime wrote with a two-digit year reads back as the same year.
  if (year < 100 && count == 3) {
    // If now is 2024, 70 becomes 2070 and stays, while 80 becomes 2080, past 2073, and goes back
    // to 1980.
    year += now.year / 100 * 100;
    if (year > now.year + 49) year -= 100;
    else if (year < now.year - 50) year += 100;
  }
  c.year = year;
  // An optional time: hours, minutes, seconds, then a morning or afternoon text.
  if (!sc.AtEnd()) {
    if (!sc.Number(c.hour)) Invalid(text);
    if (sc.Literal(rs.timeSeparator)) {
      if (!sc.Number(c.minute)) Invalid(text);
      // Seconds may be left out, but a second separator must have a number after it: "14:08"
      // passes, "14:08:" does not.
      if (sc.Literal(rs.timeSeparator) && !sc.Number(c.second)) Invalid(text);
    }
    bool pm = false, marked = false;
    if (sc.LiteralNoCase(rs.afternoon) || sc.LiteralNoCase("PM")) {
      pm = marked = true;
    } else if (sc.LiteralNoCase(rs.morning) || sc.LiteralNoCase("AM")) {
      marked = true;
    }
    // The program writes 0-23 hours followed by the marker, so an
    // afternoon hour past 12 stands as it is.
    if (marked) {
      if (pm ? (c.hour < 1 || c.hour > 23) : c.hour > 12) Invalid(text);
      // 12 in the morning becomes 0, 12 in the afternoon stays 12, and 3 in the afternoon becomes
      // 15.
      if (c.hour <= 12) c.hour = c.hour % 12 + (pm ? 12 : 0);
    }
    if (!sc.AtEnd()) Invalid(text);
  }
  int64_t ft;
  uint16_t dd, dt;
  // The DOS form counts seconds in twos, so going through it and back gives the result its
  // resolution; a failure in any of the three conversions rejects the text.
  if (!platform::CalendarToFileTime(c, ft) || !platform::FileTimeToDosDateTime(ft, dd, dt) ||
      !platform::DosDateTimeToFileTime(dd, dt, ft))
    Invalid(text);
  return ft;
}

}  // namespace qv
