/*
 * Sets up two temporary folders, fills them with dated files and turns their comparison into text
 * that tests can match. Files are made first, then Load opens the top level, and the row helpers
 * read what the tree displays. The switches are globals, so the constructor saves two of them and
 * the destructor puts them back for the next test.
 */
#include "fileops/tests/FileOpsFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "shell/core/Switches.h"

namespace qv::test {

FileOpsTest::FileOpsTest() : confirmCopy_(ConfirmCopy), makeBackups_(MakeBackups) {
  left_ = dir_.MakeDir("L");
  right_ = dir_.MakeDir("R");
  ConfirmCopy = false;
  MakeBackups = false;
  CancelRequested = false;
}

FileOpsTest::~FileOpsTest() {
  ConfirmCopy = confirmCopy_;
  MakeBackups = makeBackups_;
  CancelRequested = false;
}

void FileOpsTest::File(const std::string& path, const std::string& bytes, int64_t unixSeconds) {
  // Starts at 1 to skip the leading slash: "/a/b/f" makes "/a", then "/a/b". Failures for folders
  // that already exist are ignored.
  for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1))
    ::mkdir(path.substr(0, p).c_str(), 0777);
  WriteFileBytes(path, bytes);
  // Set after the write, which would itself change the time.
  struct timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void FileOpsTest::Load(int filter) {
  tree.SetBases(left_, right_);
  tree.ShowFolders = true;
  tree.ShowHidden = false;
  tree.CutoffDisabled = true;
  tree.SetDisplayFilter(static_cast<TDisplayFilter>(filter));
  tree.ExpandPair(tree.Root.get());
}

int FileOpsTest::RowOf(const std::string& name) const {
  for (int i = 0; i < tree.Display.Count(); ++i) {
    const TEntryCompare* p = tree.Display.Row(i);
    if ((p->Left && p->Left->Name == name) || (p->Right && p->Right->Name == name)) return i;
  }
  return -1;
}

// The cast is unchecked, so `row` must hold a folder pair and not be RowOf's -1.
TFolderCompare* FileOpsTest::FolderPairAt(int row) const {
  return static_cast<TFolderCompare*>(tree.Display.Row(row));
}

std::vector<std::string> FileOpsTest::Rows() const {
  std::vector<std::string> out;
  for (const TEntryCompare* p : tree.Display.Rows()) {
    // A pair whose stored index differs from its position shows up as a mismatch in the expected
    // rows.
    if (p->DisplayIndex != static_cast<int>(out.size())) {
      out.push_back("bad DisplayIndex");
      continue;
    }
    out.push_back((p->Left ? p->Left->Name : "-") + "|" + (p->Right ? p->Right->Name : "-") + ":" +
                  std::to_string(static_cast<int>(p->Status)));
  }
  return out;
}

std::vector<std::string> FileOpsTest::Asked() const {
  std::vector<std::string> out;
  for (const auto& r : prompt.Asked()) out.push_back(r.dialog + ":" + r.text);
  return out;
}

bool IsReadOnly(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

// Turning it off restores only the owner's write bit: 0666 becomes 0444, then 0644.
void SetReadOnly(const std::string& path, bool on) {
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
  ::chmod(path.c_str(), on ? (st.st_mode & ~0222) : (st.st_mode | S_IWUSR));
}

// lstat does not follow links, so a dangling link still exists.
bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace qv::test
