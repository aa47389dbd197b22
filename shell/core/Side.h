// The two sides of every comparison, and a value kept for each.
#pragma once

#include <cstdint>
#include <ostream>

namespace qv {

// The numbers are the ones the sides always had; no file or plug-in stores
// them, so nothing converts a side to a number.
enum class TSide : uint8_t { Left = 1, Right = 2 };

inline constexpr TSide kSides[] = {TSide::Left, TSide::Right};

constexpr TSide Other(TSide s) { return s == TSide::Left ? TSide::Right : TSide::Left; }

// `left` or `right`, as a reference that can be assigned through.
template <class T>
constexpr T& Pick(TSide s, T& left, T& right) {
  return s == TSide::Left ? left : right;
}

// One value for each side.
template <class T>
struct TSides {
  T Left{}, Right{};
  T& operator[](TSide s) { return Pick(s, Left, Right); }
  const T& operator[](TSide s) const { return Pick(s, Left, Right); }
};

// What a side is: a folder on disk, or a place of another kind a session
// stores by its number (0 is a folder, as a session without the field has).
enum class TSideKind : uint8_t { Folder = 0, Snapshot = 1, Archive = 2, Revision = 3, Remote = 4 };

inline std::ostream& operator<<(std::ostream& out, TSide s) {
  return out << (s == TSide::Left ? "left" : "right");
}

}  // namespace qv
