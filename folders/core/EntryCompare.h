// How two entries relate: time order with the optional 2-second tolerance,
// the content checksum, and the one text form of a file time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// A file's strong digest: the XXH3-128 hash of its bytes in xxHash's
// canonical (big-endian) form, as snapshots store it.
using TDigest = std::array<uint8_t, 16>;

// -1, 0 or 1; with the tolerance, times up to 2 seconds apart are equal.
int CompareTimes(int64_t a, int64_t b, bool tolerance);

// Continues a checksum over `count` bytes (the program's own table, not the
// published CRC-32 one; no final inversion). A file's checksum starts from 0.
uint32_t UpdateChecksum(uint32_t value, const void* bytes, size_t count);

// The strong digest of bytes given piece by piece (xxHash's XXH3-128); an
// idle state (`active` false) costs nothing.
class TDigestState {
 public:
  explicit TDigestState(bool active = true);
  ~TDigestState();
  TDigestState(const TDigestState&) = delete;
  TDigestState& operator=(const TDigestState&) = delete;
  void Update(const void* bytes, size_t count);
  TDigest Digest() const;

 private:
  void* state_ = nullptr;  // XXH3_state_t
};
// The digest of bytes held whole.
TDigest DigestOf(std::string_view bytes);
// A digest as 32 hexadecimal digits.
std::string DigestText(const TDigest& d);

// The text of a local file time under the regional settings, "?" when it has
// no calendar form.
std::string FormatFileTime(int64_t time);
// A typed date with an optional time under the regional settings, as a local
// file time at 2-second resolution. Throws std::invalid_argument when the
// text is not a valid date and time.
int64_t ParseFileTime(const std::string& text);

}  // namespace qv
