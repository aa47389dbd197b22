/*
 * Checks how a session turns into one line of text and back, how that line moves through
 * SessionList into the configuration file, and how missing folders are asked about. The fixture
 * fills the shared lists NamedRules and SessionList before each test, because Decode looks rules
 * up by name and Store edits the list in place. The usual path is to fill a TSession, call Store,
 * load a second session from the list and compare the fields. Other tests feed Decode literal
 * values, or script the answers of a prompt and watch what the folder checks do with them.
 */
#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "rules/core/BuiltinRules.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/QVProcs.h"
#include "shell/testsupport/ScriptedPrompt.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

using test::ScopedConfigDir;
using test::TempDir;
using test::TScriptedPrompt;

// The lists are globals that outlive a test, so SetUp rebuilds them and TearDown empties them;
// otherwise the result of one test would depend on those run before it.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NamedRules.Clear();
    for (const auto& b : kBuiltinRules) NamedRules.Add(std::string(b.Name) + "=" + std::string(b.Value));
    // Starting with a lone untitled line lets the tests see that line being replaced or dropped by
    // Store and MoveToTop.
    SessionList = TNameValueList({"<untitled>=././*.*"});
  }
  void TearDown() override {
    SessionList.Clear();
    NamedRules.Clear();
  }

  // Reads the section back from the file rather than from SessionList, so a comparison of the two
  // shows whether a change was saved. ReadSectionValues skips keys with an empty value, so a line
  // without a value would not show up here.
  static std::vector<std::string> StoredLines() {
    TNameValueList l;
    ConfigIni().ReadSectionValues("Sessions", l);
    return l.Lines();
  }

  // As a member it is built before SetUp and destroyed after TearDown, so it is in place for the
  // whole test body.
  ScopedConfigDir cfg;
};

// The three flag setters combine to 0x103: bit 0 for expanding all, bit 1 for the backup, and
// display filter 1 in the second byte.
TSession Web() {
  TSession s;
  s.Name = "Web";
  s.LeftFolder = "/home/www";
  s.RightFolder = "/mnt/server/www";
  s.Filters = {"*.htm", "*.gif"};
  s.TextRules.Name = "Quick";
  s.RightTimeZone = -5;
  s.SetExpandAll(true);
  s.SetBackupBeforeCopy(true);
  s.SetDisplayFilter(1);
  return s;
}

TEST_F(SessionTest, WebSessionIsStoredAsOneLine) {
  // A slash separates the fields, so slashes inside folders are written as backslashes. After the
  // filters an empty field ends their list; then come the rules name, left zone, right zone and
  // flags in hexadecimal. The left zone is 0 and is written as nothing, which leaves two slashes
  // between Quick and -5.
  const std::string line = "Web=\\home\\www/\\mnt\\server\\www/*.htm/*.gif//Quick//-5/$103";
  EXPECT_EQ(Web().Store(), 0);
  EXPECT_EQ(SessionList.Lines(), std::vector<std::string>{line}) << "the untitled line makes room";
  EXPECT_EQ(StoredLines(), std::vector<std::string>{line});

  TSession back;
  back.LoadFromList(0);
  EXPECT_EQ(back.Name, "Web");
  EXPECT_EQ(back.LeftFolder, "/home/www");
  EXPECT_EQ(back.RightFolder, "/mnt/server/www");
  EXPECT_EQ(back.Filters, (std::vector<std::string>{"*.htm", "*.gif"}));
  EXPECT_EQ(back.TextRules.Name, "Quick");
  EXPECT_TRUE(back.TextRules.SuppressRecursion());
  EXPECT_EQ(back.TextRules.InitialMatch(), 5u);
  // The flags do not come from the session line, which holds only the rules name; they come from
  // the entry of that name in NamedRules, whose value starts with f30.
  EXPECT_EQ(back.FolderRules.Flags, 0x30u);
  EXPECT_EQ(back.LeftTimeZone, 0);
  EXPECT_EQ(back.RightTimeZone, -5);
  EXPECT_TRUE(back.ExpandAll());
  EXPECT_TRUE(back.BackupBeforeCopy());
  EXPECT_EQ(back.DisplayFilter(), 1);
}

// One stored value and the fields Decode must make of it; the members after the value are expected
// results.
struct DecodeCase {
  const char* value;
  const char* left;
  const char* right;
  std::vector<std::string> filters;
  const char* rules;
  int32_t leftZone, rightZone;
  uint32_t flags;
};
// GoogleTest finds this by argument lookup and uses it to name the case in failure messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }

class SessionDecode : public SessionTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(SessionDecode, RepairsWhatItCannotRead) {
  const DecodeCase& c = GetParam();
  TSession s;
  // A filter left from earlier use must vanish, which shows that Decode replaces the list instead
  // of adding to it.
  s.Filters = {"stale"};
  s.Decode(c.value);
  EXPECT_EQ(s.LeftFolder, c.left);
  EXPECT_EQ(s.RightFolder, c.right);
  EXPECT_EQ(s.Filters, c.filters);
  EXPECT_EQ(s.TextRules.Name, c.rules);
  EXPECT_EQ(s.LeftTimeZone, c.leftZone);
  EXPECT_EQ(s.RightTimeZone, c.rightZone);
  EXPECT_EQ(s.Flags, c.flags);
}

// What Decode falls back to when the value names no filter, even for an entirely empty value.
const std::vector<std::string> kAll = {"*.*"};

// Zones are held within -12 to 12, so 99 becomes 12 and -99 becomes -12. Text that is no number,
// such as abc, a blank or zz, gives 0 without disturbing its neighbours. Numbers may be decimal or
// hexadecimal with a dollar sign: 259 is the same flags word as $103.
INSTANTIATE_TEST_SUITE_P(
    Values, SessionDecode,
    ::testing::Values(
        DecodeCase{"././*.*", ".", ".", kAll, "<default>", 0, 0, 0},
        DecodeCase{"\\a/\\b", "/a", "/b", kAll, "<default>", 0, 0, 0},
        DecodeCase{"", "", "", kAll, "<default>", 0, 0, 0},
        DecodeCase{"\\a/\\b/*.c/*.h", "/a", "/b", {"*.c", "*.h"}, "<default>", 0, 0, 0},
        DecodeCase{"\\a/\\b//Pascal/99/-99/$10003", "/a", "/b", kAll, "Pascal", 12, -12, 0x10003},
        DecodeCase{"\\a/\\b/*.c//Quick/abc/3/259", "/a", "/b", {"*.c"}, "Quick", 0, 3, 259},
        DecodeCase{"\\a/\\b/*.c//Quick/$5/ /zz", "/a", "/b", {"*.c"}, "Quick", 5, 0, 0},
        // an empty filter ends the list even when more follow
        DecodeCase{"\\a/\\b/*.c//*.h", "/a", "/b", {"*.c"}, "*.h", 0, 0, 0}));

TEST_F(SessionTest, UnknownRulesNameGivesDefaultsOfBothParsers) {
  TSession s;
  // Both values are set away from their defaults first, so the checks below can pass only if
  // Decode resets them although the rules name is not found.
  s.FolderRules.Flags = 0;
  s.TextRules.TabWidth = 2;
  s.Decode("\\a/\\b//Gone");
  EXPECT_EQ(s.TextRules.Name, "Gone");
  EXPECT_EQ(s.FolderRules.Flags, TFolderCompareRules::kDefaultFlags);
  // An unknown name yields the parser's own defaults, with a tab width of 4, while the stored
  // <default> entry decoded next gives 8. The two kinds of default are not interchangeable.
  EXPECT_EQ(s.TextRules.SaveToString(), "t4;s1F40A00;mE");
  s.Decode("\\a/\\b");
  EXPECT_EQ(s.TextRules.TabWidth, 8) << "<default> as stored in the rules list";
}

TEST_F(SessionTest, RulesFromTheFileAreBoundedForEveryCaller) {
  // The tab width is far above its limit and comes back as 99; the zeros are below theirs and come
  // back as 1.
  NamedRules.Add("Wild=f30;t7FFFFFFF;s0;c0");
  TSession s;
  s.Decode("\\a/\\b//Wild");
  EXPECT_EQ(s.TextRules.TabWidth, 99) << "two digits in the rules editor";
  EXPECT_EQ(s.TextRules.InitialMatch(), 1u);
  EXPECT_EQ(s.TextRules.SkewTolerance(), 1u);
  EXPECT_EQ(s.TextRules.StartCol(), 1u);
}

// The last member tells whether the encoded value needs anything after the filters: it does as
// soon as the rules, a zone or the flags differ from their defaults.
struct RoundTrip {
  const char* rules;
  int32_t leftZone, rightZone;
  uint32_t flags;
  bool tail;
};

TEST_F(SessionTest, StoreAndLoadRestoreEveryField) {
  const RoundTrip cases[] = {
      {"<default>", 0, 0, 0, false},    {"Quick", 0, 0, 0, true},
      {"<default>", -12, 0, 0, true},   {"<default>", 0, 12, 0, true},
      {"<default>", 0, 0, 0x103, true}, {"C-C++", 3, -3, 0xFFFF0502, true},
      {"Pascal", 1, 1, 0x1, true},
  };
  int n = 0;
  for (const RoundTrip& c : cases) {
    TSession s;
    // A fresh name for each case makes Store add a line instead of replacing one, so the final
    // comparison with the file covers a list of seven sessions.
    s.Name = "S" + std::to_string(n++);
    s.LeftFolder = "/data/left side";
    s.RightFolder = "relative/right";
    // The empty filter sits in the middle on purpose: written out it would end the list and lose
    // the filter behind it, so it has to be left out when encoding.
    s.Filters = {"*.cpp", "", "a b.*"};
    s.TextRules.Name = c.rules;
    s.LeftTimeZone = c.leftZone;
    s.RightTimeZone = c.rightZone;
    s.Flags = c.flags;
    const int index = s.Store();
    EXPECT_EQ(s.Encode().find("//") != std::string::npos, c.tail) << s.Encode();

    TSession back;
    back.LoadFromList(index);
    EXPECT_EQ(back.Name, s.Name);
    EXPECT_EQ(back.LeftFolder, s.LeftFolder);
    EXPECT_EQ(back.RightFolder, s.RightFolder);
    EXPECT_EQ(back.Filters, (std::vector<std::string>{"*.cpp", "a b.*"})) << "empty filters are dropped";
    EXPECT_EQ(back.TextRules.Name, c.rules);
    // The stored rules value begins with the folder part, f30 for the names used here, and
    // SaveToString gives only the text part, so the prefix is put back before comparing.
    EXPECT_EQ("f30;" + back.TextRules.SaveToString(), NamedRules.Value(c.rules));
    EXPECT_EQ(back.LeftTimeZone, c.leftZone);
    EXPECT_EQ(back.RightTimeZone, c.rightZone);
    EXPECT_EQ(back.Flags, c.flags);
  }
  EXPECT_EQ(StoredLines(), SessionList.Lines()) << "every Store saves the whole list";
}

// A folder mask ends in the fields' separator; it must come back as itself,
// neither cut into two filters nor ending the list of filters.
TEST_F(SessionTest, FolderMasksSurviveStoreAndLoad) {
  TSession s;
  s.Name = "Tree";
  s.LeftFolder = "/src/a";
  s.RightFolder = "/src/b";
  // A mask's closing slash is written as a backslash and then followed by the separator, so
  // -build/ becomes -build\/ in the line. Written unchanged it would give two slashes in a row,
  // which read as the end of the filters.
  s.Filters = {"*.c", "-build/", "-*.tmp/", "src/", "-node_modules/"};
  s.SetLeaveOutGitIgnored(true);
  s.Store();
  EXPECT_EQ(SessionList.Value("Tree"),
            "\\src\\a/\\src\\b/*.c/-build\\/-*.tmp\\/src\\/-node_modules\\/////$10000");
  TSession back;
  back.LoadFromList(SessionList.IndexOfName("Tree"));
  EXPECT_EQ(back.Filters, s.Filters);
  EXPECT_TRUE(back.LeaveOutGitIgnored());

  // What older versions stored reads as it did.
  back.Decode("\\a/\\b/*.c/-obj/x*//Quick");
  // Only a backslash before the separator marks a folder mask, so -obj followed by a plain slash
  // stays a filter without one.
  EXPECT_EQ(back.Filters, (std::vector<std::string>{"*.c", "-obj", "x*"}));
  EXPECT_EQ(back.TextRules.Name, "Quick");
}

TEST_F(SessionTest, StoreKeepsAtMostOneUntitledLineAtTheTop) {
  TSession s;
  s.Clear();
  s.LeftFolder = "/x";
  EXPECT_EQ(s.Store(), 0) << "storing <untitled> replaces it in place";
  // The two slashes here are an empty right folder, not the end of the filters: the first two
  // fields are always the folders, and an empty field ends the list only after them.
  EXPECT_EQ(SessionList.Lines(), std::vector<std::string>{"<untitled>=\\x//*.*"});

  s.Name = "One";
  EXPECT_EQ(s.Store(), 0);
  s.Name = "Two";
  EXPECT_EQ(s.Store(), 0);
  EXPECT_EQ(SessionList.Count(), 2) << "the untitled line went with the first new name";

  s.LeftFolder = "/y";
  // One stands at index 1 because Two was put above it, so the match has to return 1 and take over
  // the new spelling of the name.
  s.Name = "one";  // names compare without regard to case
  EXPECT_EQ(s.Store(), 1) << "an existing line is replaced where it stands";
  EXPECT_EQ(SessionList[1], "one=\\y//*.*");
  EXPECT_EQ(SessionList.Name(0), "Two");

  s.Clear();
  EXPECT_EQ(s.Store(), 0);
  EXPECT_EQ(SessionList.Count(), 3);
  TSession two;
  // Only the name is set, since MoveToTop finds the line by it; the line keeps its stored value
  // and the empty folders of this object are not written over it.
  two.Name = "Two";
  two.MoveToTop();
  EXPECT_EQ(SessionList.Name(0), "Two") << "moving drops the untitled line";
  EXPECT_EQ(SessionList.Count(), 2);
  // The file still holds the three lines of the last Store, the untitled one included.
  EXPECT_EQ(StoredLines().size(), 3u) << "MoveToTop does not save";

  // A name that is not in the list leaves it as it was.
  two.Name = "absent";
  two.MoveToTop();
  two.Name = "one";
  two.MoveToTop();
  EXPECT_EQ(SessionList.Lines(), (std::vector<std::string>{"one=\\y//*.*", "Two=\\x//*.*"}));
}

// The untitled line gives way only when another session moves above it; moving it to where it
// already stands must not delete it.
TEST_F(SessionTest, UntitledAtTheTopStaysWhenItIsMovedItself) {
  SessionList = TNameValueList({"<untitled>=././*.*", "A=\\a/\\b"});
  TSession s;
  s.LoadFromList(0);
  s.MoveToTop();
  EXPECT_EQ(SessionList.Count(), 2);
  s.LoadFromList(1);
  s.MoveToTop();
  EXPECT_EQ(SessionList.Lines(), std::vector<std::string>{"A=\\a/\\b"});
}

TEST_F(SessionTest, FillSessionNamesAndSaveSessionList) {
  SessionList = TNameValueList({"B=\\1/\\2", "a=\\3/\\4", "<untitled>=././*.*"});
  std::vector<std::string> names{"stale"};
  FillSessionNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "<untitled>"}));
  // A key that exists only in the file must be gone after the save, so the section is replaced as
  // a whole and not merged with the list.
  ConfigIni().WriteString("Sessions", "Old", "\\o/\\o");
  SaveSessionList();
  EXPECT_EQ(StoredLines(), SessionList.Lines());
}

TEST_F(SessionTest, SettersRenameOnlyWhenSomethingChanges) {
  TSession s;
  s.Name = "Mine";
  s.LeftFolder = "/a";
  // Setting a folder or zone to the value it already has keeps the name. The display filter and
  // expand setters keep it even though they change the flags, here to 5 in the second byte plus
  // bit 0, which is 0x501.
  s.SetLeftFolder("/a");
  s.SetTimeZone(TSide::Left, 0);
  s.SetDisplayFilter(5);
  s.SetExpandAll(true);
  EXPECT_EQ(s.Name, "Mine");
  EXPECT_EQ(s.Flags, 0x501u);
  s.SetRightFolder("/b");
  EXPECT_EQ(s.Name, "<untitled>");
  s.Name = "Mine";
  s.SetTimeZone(TSide::Right, 3);
  EXPECT_EQ(s.Name, "<untitled>");
  EXPECT_EQ(s.GetTimeZone(TSide::Right), 3);
  EXPECT_EQ(s.GetTimeZone(TSide::Left), 0);
  s.Name = "Mine";
  s.SetLeftFolder("/A");
  EXPECT_EQ(s.Name, "<untitled>") << "folders compare exactly";

  // The display filter may touch only its own byte, turning 0xFFFF00FF into 0xFFFF03FF; dropping
  // the backup then clears bit 1 and leaves 0xFFFF03FD, with the upper bits untouched.
  s.Flags = 0xFFFF00FF;
  s.SetDisplayFilter(3);
  s.SetBackupBeforeCopy(false);
  EXPECT_EQ(s.Flags, 0xFFFF03FDu);
}

TEST_F(SessionTest, ClearKeepsRulesAndTimeZones) {
  TSession s = Web();
  s.Clear();
  EXPECT_EQ(s.Name, "<untitled>");
  EXPECT_EQ(s.LeftFolder, "");
  EXPECT_EQ(s.RightFolder, "");
  EXPECT_EQ(s.Filters, kAll);
  EXPECT_EQ(s.Flags, 0u);
  EXPECT_EQ(s.TextRules.Name, "Quick");
  EXPECT_EQ(s.RightTimeZone, -5);
  TSession copy;
  copy.Assign(Web());
  // The encoded value does not contain the name, so the name is compared separately.
  EXPECT_EQ(copy.Encode(), Web().Encode());
  EXPECT_EQ(copy.Name, "Web");
}

// Records the suggestion the path warning was opened with.
class SuggestionPrompt : public TScriptedPrompt {
 public:
  bool PathWarning(const std::string& missing, std::string& path) override {
    // The path is both the suggestion and the place for the answer, so it is copied before the
    // base class can overwrite it.
    suggestions.push_back(path);
    return TScriptedPrompt::PathWarning(missing, path);
  }
  std::vector<std::string> suggestions;
};

TEST_F(SessionTest, ValidateFoldersAsksForMissingFolders) {
  TempDir dir;
  const std::string left = dir.MakeDir("left"), right = dir.MakeDir("right");
  const std::string file = dir.Write("file", "x");
  struct Case {
    std::string left, right;
    std::vector<test::ScriptedAnswer> answers;
    TFolderCheck result;
    const char* name;
    std::vector<std::string> missing;  // the folders asked about
    std::string newLeft, newRight;
  };
  // The second path runs through a regular file, so it cannot exist as a folder.
  const std::string gone = dir / "gone", under = file + "/sub";
  const Case cases[] = {
      {left, right, {}, TFolderCheck::Ready, "Mine", {}, left, right},
      {gone, right, {{Answer::OK, "/tmp"}}, TFolderCheck::Ready, "<untitled>", {gone}, "/tmp", right},
      {gone, right, {{Answer::Cancel, ""}}, TFolderCheck::Cancelled, "Mine", {gone}, gone, right},
      {left, under, {{Answer::Cancel, ""}}, TFolderCheck::Cancelled, "Mine", {under}, left, under},
      {gone,
       under,
       {{Answer::OK, left}, {Answer::OK, right}},
       TFolderCheck::Ready,
       "<untitled>",
       {gone, under},
       left,
       right},
      {gone, under, {{Answer::Cancel, ""}}, TFolderCheck::Cancelled, "Mine", {gone}, gone, under},
  };
  for (const Case& c : cases) {
    // ValidateFolders is given no prompt, so the scripted one has to exist, with its answers
    // queued, before the call.
    TScriptedPrompt prompt;
    for (const auto& a : c.answers) prompt.Then(a.answer, a.text);
    TSession s;
    s.Name = "Mine";
    s.LeftFolder = c.left;
    s.RightFolder = c.right;
    EXPECT_EQ(s.ValidateFolders(), c.result) << c.left << " " << c.right;
    EXPECT_EQ(s.Name, c.name) << c.left << " " << c.right;
    // The left side is asked about first, and cancelling there ends the check: in the last case
    // both folders are missing but only the left one appears.
    EXPECT_EQ(prompt.Texts(), c.missing);
    EXPECT_EQ(prompt.Unscripted(), 0);
    EXPECT_EQ(s.LeftFolder, c.newLeft);
    EXPECT_EQ(s.RightFolder, c.newRight);
  }
}

TEST_F(SessionTest, MissingFolderSuggestsItsMountPoint) {
  TempDir dir;
  SuggestionPrompt prompt;
  prompt.Then(Answer::Cancel);
  std::string path = dir / "not/there";
  EXPECT_EQ(CheckFolder(path), TFolderCheck::Cancelled);
  EXPECT_EQ(path, dir / "not/there") << "cancel leaves the path";
  // An assertion that stops the test, because the next line indexes the first suggestion and would
  // read past an empty vector.
  ASSERT_EQ(prompt.suggestions.size(), 1u);
  EXPECT_EQ(prompt.suggestions[0], AddBackslash(platform::MountPointOf(dir.path())));
  EXPECT_TRUE(platform::IsDirectory(prompt.suggestions[0]));

  path = dir.path();
  EXPECT_EQ(CheckFolder(path), TFolderCheck::Ready);
  EXPECT_EQ(prompt.Asked().size(), 1u) << "an existing folder asks nothing";

  prompt.Then(Answer::OK, "/elsewhere/not/tested");
  path = dir / "gone";
  // CheckFolder tells a replaced path apart from one that was there; ValidateFolders reports both
  // as Ready.
  EXPECT_EQ(CheckFolder(path), TFolderCheck::Replaced);
  EXPECT_EQ(path, "/elsewhere/not/tested") << "the replacement is not tested again";
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(SessionTest, SnapshotSidesRoundTripInAFieldOlderReadersNeverRead) {
  struct Case {
    // The digit after S is a sum, 1 for a left snapshot and 2 for a right one, so both give S3. It
    // follows the flags field, which stays in place as an empty field when the flags are 0.
    bool left, right;
    uint32_t flags;
    std::string line;
  };
  const Case cases[] = {
      {false, true, 0x103, "Web=\\home\\www/\\mnt\\server\\www/*.htm/*.gif//Quick//-5/$103/S2"},
      {true, false, 0, "Web=\\home\\www/\\mnt\\server\\www/*.htm/*.gif//Quick//-5//S1"},
      {true, true, 0, "Web=\\home\\www/\\mnt\\server\\www/*.htm/*.gif//Quick//-5//S3"},
  };
  for (const Case& c : cases) {
    SessionList = TNameValueList({"<untitled>=././*.*"});
    TSession s = Web();
    s.Flags = c.flags;
    s.Kind.Left = c.left ? TSideKind::Snapshot : TSideKind::Folder;
    s.Kind.Right = c.right ? TSideKind::Snapshot : TSideKind::Folder;
    s.Store();
    EXPECT_EQ(SessionList.Lines()[0], c.line);
    TSession back;
    back.LoadFromList(0);
    EXPECT_EQ(back.Kind.Left == TSideKind::Snapshot, c.left);
    EXPECT_EQ(back.Kind.Right == TSideKind::Snapshot, c.right);
    EXPECT_EQ(back.Flags, c.flags);
    EXPECT_EQ(back.RightTimeZone, -5);
    EXPECT_EQ(back.Encode(), s.Encode());
  }
  // Only the kind makes a tail, and a reader that stops after the flags
  // field sees a plain session.
  TSession plain;
  plain.LeftFolder = "a";
  plain.RightFolder = "b";
  plain.Filters = {"*.*"};
  plain.TextRules.Name = "<default>";
  plain.Kind.Left = TSideKind::Snapshot;
  // Six slashes lead to S1: they enclose the five empty fields for the end of the filters, the
  // rules, both zones and the flags.
  EXPECT_EQ(plain.Encode(), "a/b/*.*//////S1");
  TSession unknown;
  // A field that does not start with S is ignored together with whatever follows it, and both
  // sides stay folders.
  unknown.Decode("a/b/*.*//////X9/more");
  EXPECT_EQ(unknown.Kind.Left, TSideKind::Folder);
  EXPECT_EQ(unknown.Kind.Right, TSideKind::Folder);
}

TEST_F(SessionTest, LaterKindsRoundTripInTheirOwnFieldAndOlderReadersSeeFolders) {
  struct Case {
    TSideKind left, right;
    // The K field holds one digit per side, left first: K20 is an archive beside a folder, K13 a
    // snapshot beside a revision. The S field is written before it even as S0, so that K keeps its
    // position.
    std::string tail;
  };
  const Case cases[] = {
      {TSideKind::Archive, TSideKind::Folder, "//////S0/K20"},
      {TSideKind::Snapshot, TSideKind::Revision, "//////S1/K13"},
      {TSideKind::Remote, TSideKind::Remote, "//////S0/K44"},
  };
  for (const Case& c : cases) {
    TSession s;
    s.LeftFolder = "a";
    s.RightFolder = "b";
    s.Filters = {"*.*"};
    s.TextRules.Name = "<default>";
    s.Kind.Left = c.left;
    s.Kind.Right = c.right;
    EXPECT_EQ(s.Encode(), "a/b/*.*" + c.tail);
    TSession back;
    back.Decode(s.Encode());
    EXPECT_EQ(back.Kind.Left, c.left);
    EXPECT_EQ(back.Kind.Right, c.right);
    // What an older version reads: the snapshot field alone.
    TSession older;
    // Cutting at the last /K leaves the value ending in its S field, which can express snapshots
    // only; the revision of the second case then reads as a folder.
    older.Decode(s.Encode().substr(0, s.Encode().rfind("/K")));
    EXPECT_EQ(older.Kind.Left == TSideKind::Snapshot, c.left == TSideKind::Snapshot);
    EXPECT_NE(older.Kind.Right, TSideKind::Revision);
  }
  // A kind a later version may add is a folder here.
  TSession later;
  // Neither 7 nor 9 is a known kind, so each side falls back to a folder by itself.
  later.Decode("a/b/*.*//////S0/K79");
  EXPECT_EQ(later.Kind.Left, TSideKind::Folder);
  EXPECT_EQ(later.Kind.Right, TSideKind::Folder);
}

TEST_F(SessionTest, ASnapshotSideIsAFolderAgainWhenItsPathChangesAndIsNotCheckedAsAFolder) {
  TempDir d;
  const std::string snap = d.Write("tree.snp", "\1\0\0\3");
  TSession s;
  s.Name = "Named";
  s.SetSide(TSide::Left, snap, TSideKind::Snapshot);
  EXPECT_EQ(s.Name, "<untitled>");
  s.RightFolder = d.path();
  TScriptedPrompt prompt;
  // The left path is a regular file and would fail as a folder; its kind is what lets the check
  // accept it without a question.
  EXPECT_EQ(s.ValidateFolders(), TFolderCheck::Ready);
  EXPECT_TRUE(prompt.Asked().empty());
  EXPECT_EQ(s.Kind.Left, TSideKind::Snapshot);
  s.SetLeftFolder(d.path());
  // Setting a folder path also resets the kind, otherwise the new folder would still be treated as
  // a snapshot file.
  EXPECT_EQ(s.Kind.Left, TSideKind::Folder);
  // A snapshot file that is gone is asked for as a missing folder would be.
  s.SetSide(TSide::Right, d / "gone.snp", TSideKind::Snapshot);
  prompt.Then(Answer::Cancel);
  EXPECT_EQ(s.ValidateFolders(), TFolderCheck::Cancelled);
  // One question in total, for the right side: the left is an existing folder by now, and the
  // earlier check asked nothing.
  EXPECT_EQ(prompt.Asked().size(), 1u);
}

}  // namespace
}  // namespace qv
