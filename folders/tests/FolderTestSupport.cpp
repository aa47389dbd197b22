/*
 * Gives files exact times, turns the rows of a folder comparison into text, and checks those rows
 * against the tree they come from. The check walks the tree on its own, so a stale index or a
 * wrong order comes back as a message. The observer's methods patch a private copy of the rows
 * with each notice, which works only if the notices come in the order of the changes.
 */
#include "folders/tests/FolderTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

#include "platform/FileTime.h"
#include "platform/PathAt.h"

namespace qv::test {

void SetMTime(const std::string& path, int64_t unixSeconds, long nanos) {
  // Access and modification time get the same value. A symbolic link is stamped itself, not its
  // target.
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(unixSeconds);
  times[0].tv_nsec = nanos;
  times[1] = times[0];
  platform::TPathAt at(path);
  if (!at.ok() || utimensat(at.dir(), at.name(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("cannot set time of " + path.substr(0, 200));
}

int64_t LocalFileTime(int64_t unixSeconds, long nanos) {
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(unixSeconds);
  ts.tv_nsec = nanos;
  return platform::UtcToLocalFileTime(platform::FileTimeFromTimespec(ts));
}

namespace {

std::string Name(const TEntry* e) {
  if (!e) return "-";
  return e->Name + (e->IsFolder() ? "/" : "");
}

// A negative DisplayIndex means the pair has no row. An expanded folder is entered even then, so
// rows below it are still collected.
void Walk(const TFolderCompare* p, std::vector<const TEntryCompare*>& out) {
  for (const auto& c : p->Children) {
    if (c->DisplayIndex >= 0) out.push_back(c.get());
    if (c->IsFolderPair() && static_cast<const TFolderCompare*>(c.get())->Expanded)
      Walk(static_cast<const TFolderCompare*>(c.get()), out);
  }
}

}  // namespace

std::vector<std::string> Rows(const TTreeCompare& t) {
  std::vector<std::string> out;
  for (const TEntryCompare* p : t.Display.Rows()) {
    int depth = p->Parent ? p->Parent->Depth : 0;
    out.push_back(std::string(2 * depth, ' ') + Name(p->Left) + "|" + Name(p->Right) + ":" +
                  std::to_string(static_cast<int>(p->Status)));
  }
  return out;
}

std::string CheckRows(const TTreeCompare& t) {
  const auto& rows = t.Display.Rows();
  // Indexes come first, because Walk relies on them to tell which pairs have a row.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i]->DisplayIndex != static_cast<int>(i))
      return "row " + std::to_string(i) + " has DisplayIndex " + std::to_string(rows[i]->DisplayIndex);
  std::vector<const TEntryCompare*> walk;
  Walk(t.Root.get(), walk);
  if (walk.size() != rows.size())
    return "walk has " + std::to_string(walk.size()) + " rows, list " + std::to_string(rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    if (walk[i] != rows[i]) return "row " + std::to_string(i) + " is out of tree order";
  return {};
}

TEntryCompare* Child(TFolderCompare* p, const std::string& name) {
  for (auto& c : p->Children)
    if ((c->Left && c->Left->Name == name) || (c->Right && c->Right->Name == name)) return c.get();
  return nullptr;
}

TFolderCompare* FolderChild(TFolderCompare* p, const std::string& name) {
  // File pairs are passed over, so the cast holds even when a file pair has the same name.
  for (auto& c : p->Children)
    if (c->IsFolderPair() &&
        ((c->Left && c->Left->Name == name) || (c->Right && c->Right->Name == name)))
      return static_cast<TFolderCompare*>(c.get());
  return nullptr;
}

void TMirrorObserver::RowsInserted(int first, int count) {
  // Positions are final ones, so the new pairs are read from the list.
  const auto& now = t_.Display.Rows();
  rows_.insert(rows_.begin() + first, now.begin() + first, now.begin() + first + count);
}

void TMirrorObserver::RowsRemoved(int first, int count) {
  // The mirror still holds the old rows, so the range is cut without looking at the list.
  rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
}

}  // namespace qv::test
