// An ordered list of text lines, most of them name=value, looked up by name
// without regard to letter case. The program's configuration lists
// (sessions, plug-ins, external applications, named rules) are these.
#pragma once

#include <string>
#include <vector>

namespace qv {

// ASCII case-insensitive equality and ordering, the comparison every list
// lookup and INI name uses.
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);

class TNameValueList {
 public:
  TNameValueList() = default;
  explicit TNameValueList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  int Count() const { return static_cast<int>(lines_.size()); }
  bool Empty() const { return lines_.empty(); }
  const std::string& operator[](int i) const { return lines_[static_cast<size_t>(i)]; }
  const std::vector<std::string>& Lines() const { return lines_; }

  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Insert(int index, std::string line);
  void Delete(int index);
  void Move(int from, int to);
  void Clear() { lines_.clear(); }

  // The text before the first "=", or the whole line when it has none.
  std::string Name(int index) const;
  // The text after the first "=" of line `index` (empty when it has none).
  std::string ValueAt(int index) const;
  // The first line holding "=" whose name equals `name`; -1 when none.
  int IndexOfName(std::string_view name) const;
  // The first line equal to `line` as a whole; -1 when none.
  int IndexOf(std::string_view line) const;
  // The value of the first line named `name`; empty when none.
  std::string Value(std::string_view name) const;
  // Replaces the value of the line named `name`, appends a line when there is
  // none, and removes the line when `value` is empty.
  void SetValue(std::string_view name, std::string_view value);

 private:
  std::vector<std::string> lines_;
};

}  // namespace qv
