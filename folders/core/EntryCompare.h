// How two entries relate: time order with the optional 2-second tolerance,
// the content checksum, and the one text form of a file time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

// -1, 0 or 1; with the tolerance, times up to 2 seconds apart are equal.
int CompareTimes(int64_t a, int64_t b, bool tolerance);

// Continues a checksum over `count` bytes (the program's own table, not the
// published CRC-32 one; no final inversion). A file's checksum starts from 0.
uint32_t UpdateChecksum(uint32_t value, const void* bytes, size_t count);

// The text of a local file time under the regional settings, "?" when it has
// no calendar form.
std::string FormatFileTime(int64_t time);
// A typed date with an optional time under the regional settings, as a local
// file time at 2-second resolution. Throws std::invalid_argument when the
// text is not a valid date and time.
int64_t ParseFileTime(const std::string& text);

}  // namespace qv
