/*
 * Keeps name=value text as whole lines and splits each at its first "=" when asked, so no separate
 * index has to be kept in step. Name lookups scan from the front with ASCII case folding, so the
 * first of several equal names wins. Reading and setting a value share that scan and so agree on
 * the line a name means. Indexes are not checked; callers pass ones inside the list.
 */
#include "shell/core/NameValueList.h"

namespace qv {

namespace {
// Bytes outside a-z pass unchanged, so UTF-8 text compares byte by byte, whatever the locale.
inline unsigned char Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

int CompareText(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With an equal common part the shorter text sorts first: "ab" before "ABC".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void TNameValueList::Insert(int index, std::string line) {
  lines_.insert(lines_.begin() + index, std::move(line));
}

void TNameValueList::Delete(int index) { lines_.erase(lines_.begin() + index); }

void TNameValueList::Move(int from, int to) {
  if (from == to) return;
  std::string line = std::move(lines_[static_cast<size_t>(from)]);
  lines_.erase(lines_.begin() + from);
  // `to` counts positions after the removal: moving 0 to 2 in A, B, C gives B, C, A.
  lines_.insert(lines_.begin() + to, std::move(line));
}

std::string TNameValueList::Name(int index) const {
  const std::string& l = (*this)[index];
  size_t eq = l.find('=');
  return eq == std::string::npos ? l : l.substr(0, eq);
}

std::string TNameValueList::ValueAt(int index) const {
  const std::string& l = (*this)[index];
  size_t eq = l.find('=');
  return eq == std::string::npos ? std::string() : l.substr(eq + 1);
}

int TNameValueList::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& l = lines_[i];
    size_t eq = l.find('=');
    // A line without "=" is skipped here, although Name returns it whole.
    if (eq != std::string::npos && SameText(std::string_view(l).substr(0, eq), name))
      return static_cast<int>(i);
  }
  return -1;
}

int TNameValueList::IndexOf(std::string_view line) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (SameText(lines_[i], line)) return static_cast<int>(i);
  return -1;
}

std::string TNameValueList::Value(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueAt(i);
}

void TNameValueList::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = std::string(name) + "=" + std::string(value);
  // Rewriting in place keeps the line's position; the name takes the caller's letter case.
  if (i >= 0) lines_[static_cast<size_t>(i)] = std::move(line);
  else lines_.push_back(std::move(line));
}

}  // namespace qv
