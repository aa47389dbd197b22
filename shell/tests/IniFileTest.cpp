/*
 * Checks how an ordered list of name=value lines and the INI file built on such lines behave, down
 * to the exact bytes left on disk. Most file tests share a fixture that gives them their own
 * configuration folder; they write through the INI object and read back through it or straight
 * from the file, or plant raw bytes first and see what it makes of them. The later tests put
 * obstacles in the way, such as links, pipes, folders, withheld permissions, rival processes and a
 * full disk, and expect a write either to succeed completely or to raise EIniFileError and leave
 * what was there.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "shell/core/IniFile.h"
#include "shell/testsupport/FullFileSystem.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

using test::ReadFileBytes;
using test::ScopedConfigDir;
using test::WriteFileBytes;

TEST(NameValueList, LookupIsCaseInsensitiveAndFirstLineWins) {
  TNameValueList l({"Alpha=1", "plain line", "ALPHA=2", "beta=", "x=a=b"});
  EXPECT_EQ(l.IndexOfName("alpha"), 0);
  EXPECT_EQ(l.Value("Alpha"), "1");
  // IndexOfName matches only lines that have an equals sign, while IndexOf compares the whole line
  // and Name falls back to the whole line. The same text therefore gives -1 here and 1 from
  // IndexOf.
  EXPECT_EQ(l.IndexOfName("plain line"), -1) << "a line without = has no name to look up";
  EXPECT_EQ(l.IndexOf("PLAIN LINE"), 1);
  EXPECT_EQ(l.Name(1), "plain line");
  // The first equals sign splits the line, so later ones belong to the value.
  EXPECT_EQ(l.Value("x"), "a=b");
  EXPECT_EQ(l.Value("beta"), "");
  EXPECT_EQ(l.Value("missing"), "");
}

// An existing name keeps its position but takes the caller's spelling, so a=1 becomes A=9 at index
// 0. An empty value deletes the line, and for an unknown name it adds nothing.
TEST(NameValueList, SetValueAppendsReplacesAndRemoves) {
  TNameValueList l({"a=1", "b=2"});
  l.SetValue("c", "3");
  l.SetValue("A", "9");
  l.SetValue("b", "");
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"A=9", "c=3"}));
  l.SetValue("nothing", "");
  EXPECT_EQ(l.Count(), 2);
}

TEST(NameValueList, MoveKeepsOtherLinesInOrder) {
  TNameValueList l({"a", "b", "c", "d"});
  l.Move(2, 0);
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"c", "a", "b", "d"}));
  // The target index counts after the line has been taken out: removing c leaves a, b, d, and
  // inserting at 3 puts it last.
  l.Move(0, 3);
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"a", "b", "d", "c"}));
}

class IniFileTest : public ::testing::Test {
 protected:
  // Must stay declared before ini, whose initialiser asks it for the path; members are built in
  // declaration order.
  ScopedConfigDir cfg;
  TIniFile ini{cfg.IniPath()};
};

TEST_F(IniFileTest, MissingFileReadsDefaultsAndFirstWriteCreatesIt) {
  EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("S", "k", 7), 7);
  EXPECT_TRUE(ini.ReadSection("S").empty());
  ini.WriteString("S", "k", "v");
  // The comparison covers the whole file, so a stray blank line or a CR in the line ends would
  // fail it.
  EXPECT_EQ(ReadFileBytes(cfg.IniPath()), "[S]\nk=v\n");
}

TEST_F(IniFileTest, ConfigFolderIsCreatedOnFirstWrite) {
  TIniFile nested(cfg.path() + "/deeper/QUORVA32.INI");
  nested.WriteBool("Directory Window", "AutoPick", false);
  EXPECT_FALSE(nested.ReadBool("Directory Window", "AutoPick", true));
  // The program-wide INI object must resolve to the fixture's folder, not to the user's own
  // configuration.
  EXPECT_EQ(ConfigIni().FileName(), cfg.IniPath());
}

// Lookup ignores the spaces around a name and its value, yet an untouched line is written back
// with them, as " a = 1 " shows. The changed key takes the new spelling in its old place, the new
// key goes in before the blank line that closes the section, and CR LF ends become LF.
TEST_F(IniFileTest, SectionsAndKeysAreCaseInsensitiveAndKeepOrder) {
  WriteFileBytes(cfg.IniPath(), "[Rules]\r\nb=2\r\n a = 1 \r\n\r\n[Other]\r\nz=0\r\n");
  EXPECT_EQ(ini.ReadString("RULES", "A", ""), "1");
  ini.WriteString("rules", "B", "two");
  ini.WriteString("Rules", "c", "3");
  EXPECT_EQ(ini.ReadSection("Rules"), (std::vector<std::string>{"B", "a", "c"}));
  EXPECT_EQ(ini.ReadString("Other", "z", ""), "0");
  EXPECT_EQ(ReadFileBytes(cfg.IniPath()), "[Rules]\nB=two\n a = 1 \nc=3\n\n[Other]\nz=0\n");
}

// The limit must hold on both ways of reading, the single key and the whole section: 1500
// characters go in and 1023 come out of each.
TEST_F(IniFileTest, ValuesAreCutAt1023Characters) {
  std::string longValue(1500, 'x');
  ini.WriteString("Sessions", "many", longValue);
  EXPECT_EQ(ini.ReadString("Sessions", "many", "").size(), 1023u);
  TNameValueList l;
  ini.ReadSectionValues("Sessions", l);
  EXPECT_EQ(l.Value("many").size(), 1023u);
}

TEST_F(IniFileTest, SectionNamesComeFromAn8192ByteBuffer) {
  std::string body = "[Big]\n";
  for (int i = 0; i < 1200; ++i) body += "key" + std::to_string(1000 + i) + "=v\n";  // 8 bytes a name
  WriteFileBytes(cfg.IniPath(), body);
  auto names = ini.ReadSection("Big");
  // A name takes seven characters and a terminator. With one byte of the buffer set aside, 8191 /
  // 8 gives 1023 whole names, so the last 177 of the 1200 are dropped and the first ones stay.
  EXPECT_EQ(names.size(), 8191u / 8);
  EXPECT_EQ(names.front(), "key1000");
}

// Reading merges into the caller's list instead of replacing it. Tool=a takes over the place of
// tool=old, keep=1 survives, Editor is appended, and the lines without an equals sign or without a
// value add nothing.
TEST_F(IniFileTest, ReadSectionValuesSkipsEmptyAndReplacesKnownNames) {
  WriteFileBytes(cfg.IniPath(), "[Send To]\nEditor=vi %f\nno equals sign\nEmpty=\nTool=a\n");
  TNameValueList l({"tool=old", "keep=1"});
  ini.ReadSectionValues("Send To", l);
  EXPECT_EQ(l.Lines(), (std::vector<std::string>{"Tool=a", "keep=1", "Editor=vi %f"}));
}

// The whole text must be a number, or the default is returned; 42 is no case's own value, so a
// fallback can't be mistaken for a parsed result. Hexadecimal may fill all 32 bits and wraps to a
// signed value, so $FFFFFFFF is -1, while a decimal beyond the range falls back.
TEST_F(IniFileTest, IntegerForms) {
  struct Case {
    const char* text;
    long expected;
  } cases[] = {
      {"128", 128},
      {"-5", -5},
      {"$FF", 255},
      {"$ff", 255},
      {"0x80", 128},
      {"0X1f", 31},
      {"0x", 42},
      {"", 42},
      {"12abc", 42},
      {"abc", 42},
      {"-", 42},
      {"$", 42},
      {"99999999999", 42},
      {"$FFFFFFFF", -1},
      {"16711680", 16711680},
      {"-2147483648", -2147483648L},
  };
  for (const auto& c : cases) {
    ini.WriteString("N", "k", c.text);
    EXPECT_EQ(ini.ReadInteger("N", "k", 42), c.expected) << '"' << c.text << '"';
  }
  // A nonzero integer counts as true. Text that is no number gives the caller's default, which is
  // why the next check passes true.
  ini.WriteString("N", "b", "2");
  EXPECT_TRUE(ini.ReadBool("N", "b", false));
  ini.WriteString("N", "b", "junk");
  EXPECT_TRUE(ini.ReadBool("N", "b", true));
}

TEST_F(IniFileTest, EraseSectionRemovesEveryKey) {
  WriteFileBytes(cfg.IniPath(), "[A]\nx=1\n[Sessions]\ns=1\nt=2\n[B]\ny=2\n");
  ini.EraseSection("sessions");
  EXPECT_FALSE(ini.SectionExists("Sessions"));
  EXPECT_EQ(ReadFileBytes(cfg.IniPath()), "[A]\nx=1\n[B]\ny=2\n");
}

// Each line's name is written with the value that a lookup of this name finds, and a lookup stops
// at the first match. So edit=second is stored as edit=vi %f, and a bare line becomes a name with
// an empty value. The section's old keys go, but it keeps its place before [Z].
TEST_F(IniFileTest, WriteListStoresEachNameWithTheValueItLooksUp) {
  WriteFileBytes(cfg.IniPath(), "[Send To]\nold=gone\n[Z]\nz=1\n");
  TNameValueList l({"Edit=vi %f", "bare line", "edit=second", "View=less %f"});
  ini.WriteList("Send To", l);
  EXPECT_EQ(ReadFileBytes(cfg.IniPath()),
            "[Send To]\nEdit=vi %f\nbare line=\nedit=vi %f\nView=less %f\n[Z]\nz=1\n");
  TNameValueList back;
  ini.ReadSectionValues("Send To", back);
  // The bare line is lost on the way back because its value is empty, and the second edit line
  // replaces the first in place, leaving its own spelling.
  EXPECT_EQ(back.Lines(), (std::vector<std::string>{"edit=vi %f", "View=less %f"}));
  // Writing an empty list removes the section header too.
  ini.WriteList("Send To", TNameValueList());
  EXPECT_FALSE(ini.SectionExists("Send To"));
}

// The value holds a section header on a line of its own; if the breaks reached the file as they
// are, [Rules] would become a real section with a key x.
TEST_F(IniFileTest, LineBreaksInValuesCannotForgeKeysOrSections) {
  ini.WriteString("Sessions", "evil", "a\n[Rules]\nx=1");
  EXPECT_FALSE(ini.SectionExists("Rules"));
  EXPECT_EQ(ini.ReadSection("Sessions").size(), 1u);
}

// A line whose text ends in CR (a CR CR LF end) reads the same after the
// file is rewritten for another key.
TEST_F(IniFileTest, RewriteKeepsWhatEveryOtherLineReads) {
  // Only one CR belongs to the line end, so k reads as v plus a CR. Since a rewrite ends lines
  // with LF, writing that text with a bare LF would make its CR look like part of the line end,
  // and the next read would lose it.
  WriteFileBytes(cfg.IniPath(), "[A]\nk=v\r\r\n[]\n\r\r");
  ASSERT_EQ(ini.ReadString("A", "k", ""), "v\r");
  ASSERT_EQ(ini.ReadSection(""), std::vector<std::string>{"\r"});
  ini.WriteString("B", "x", "1");
  EXPECT_EQ(ini.ReadString("A", "k", ""), "v\r");
  EXPECT_EQ(ini.ReadSection(""), std::vector<std::string>{"\r"});
  EXPECT_EQ(ini.ReadString("B", "x", ""), "1");
}

TEST_F(IniFileTest, RefusedWriteRaisesUnableToWrite) {
  test::TempDir dir;
  // A regular file stands where the folder should be, so the folder can't be created, whatever
  // rights the user has.
  std::string blocker = dir.Write("not-a-folder", "x");
  TIniFile bad(blocker + "/QUORVA32.INI");
  try {
    bad.WriteString("S", "k", "v");
    FAIL() << "write under a regular file succeeded";
  } catch (const EIniFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + blocker + "/QUORVA32.INI");
  }
  EXPECT_THROW(bad.EraseSection("S"), EIniFileError);
}

// The second change bypasses the INI object, so a copy held from the first read would show up as
// "one".
TEST_F(IniFileTest, FileIsReadAfreshOnEveryAccess) {
  ini.WriteString("S", "k", "one");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "one");
  WriteFileBytes(cfg.IniPath(), "[S]\nk=changed outside\n");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "changed outside");
}

// A command without a window keeps one read's copy; every change to the
// file, by the program or another, must still be seen by the next read.
TEST_F(IniFileTest, KeptCopyNeverHidesAChange) {
  const TIniReadScope keep;
  ini.WriteString("S", "k", "one");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "one");
  // The new value is as long as the old one, so the file's size alone can't reveal the change.
  ini.WriteString("S", "k", "two");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "two");
  WriteFileBytes(cfg.IniPath(), "[S]\nk=changed in place\n");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "changed in place");
  const std::string other = cfg.IniPath() + ".new";
  WriteFileBytes(other, "[S]\nk=renamed over\n");
  // Renaming puts a different file under the same name, unlike the write before it, so the kept
  // copy must be tied to more than the path.
  ASSERT_EQ(::rename(other.c_str(), cfg.IniPath().c_str()), 0);
  EXPECT_EQ(ini.ReadString("S", "k", ""), "renamed over");
  // A write reads afresh: what another program wrote just before is kept.
  WriteFileBytes(cfg.IniPath(), "[S]\nk=x\n[T]\nm=outside\n");
  ini.WriteString("S", "k", "three");
  EXPECT_EQ(ReadFileBytes(cfg.IniPath()), "[S]\nk=three\n[T]\nm=outside\n");
  ASSERT_EQ(::unlink(cfg.IniPath().c_str()), 0);
  EXPECT_EQ(ini.ReadString("S", "k", "gone"), "gone");
  // Something that cannot be read whole still refuses every write.
  ASSERT_EQ(::mkdir(cfg.IniPath().c_str(), 0700), 0);
  EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
  EXPECT_THROW(ini.CheckReadable(), EIniFileError);
  EXPECT_THROW(ini.WriteString("S", "k", "v"), EIniFileError);
}

TEST_F(IniFileTest, RewriteKeepsPermissionsAndLinks) {
  test::TempDir real;
  std::string target = real.Write("real.ini", "[S]\nk=1\n");
  ::chmod(target.c_str(), 0600);
  ASSERT_EQ(::symlink(target.c_str(), cfg.IniPath().c_str()), 0);
  ini.WriteString("S", "k", "2");
  struct stat st;
  // lstat looks at the link itself, while the stat below follows it to the target. A rewrite that
  // renamed a new file over the link would leave a regular file here and the old k=1 in the
  // target.
  ASSERT_EQ(::lstat(cfg.IniPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(target), "[S]\nk=2\n");
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IniFileTest, BinaryJunkReadsAsNothingUseful) {
  std::string junk;
  // Since 37 is odd, the products run through all 256 byte values, 16 times over, so the junk
  // includes NUL, line breaks and brackets.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 37) & 0xFF);
  WriteFileBytes(cfg.IniPath(), junk + "\n[S]\nk=5\n");
  EXPECT_EQ(ini.ReadInteger("S", "k", 0), 5);
  ini.WriteString("S", "j", "6");
  EXPECT_EQ(ini.ReadInteger("S", "j", 0), 6);
}

TEST_F(IniFileTest, AValueEndsAtANulByte) {
  // The length is passed because a plain C string would end at the first NUL. The literal is split
  // before the 7 since a hexadecimal escape would otherwise swallow that digit.
  WriteFileBytes(cfg.IniPath(), std::string("[Sessions]\nweb=\\srv\0junk\nk=a \0\n[S]\nn=\x30\x00"
                                            "7\n",
                                            41));
  EXPECT_EQ(ini.ReadString("Sessions", "web", ""), "\\srv");
  EXPECT_EQ(ini.ReadString("Sessions", "k", ""), "a");
  // The value ends after the 0, so the result is neither the default 5 nor a number that includes
  // the 7 behind the NUL.
  EXPECT_EQ(ini.ReadInteger("S", "n", 5), 0);
  TNameValueList values;
  ini.ReadSectionValues("Sessions", values);
  EXPECT_EQ(values.Value("web"), "\\srv");
}

// The refusal every write of `file` must meet; its bytes stay as they were.
void ExpectRefused(TIniFile& file) {
  // EXPECT_THROW doesn't hand over the exception, so the inner block checks its message and throws
  // it on.
  EXPECT_THROW(
      {
        try {
          file.WriteString("Sessions", "new", "x");
        } catch (const EIniFileError& e) {
          EXPECT_EQ(std::string(e.what()), "Unable to write to " + file.FileName());
          throw;
        }
      },
      EIniFileError);
  EXPECT_THROW(file.EraseSection("Sessions"), EIniFileError);
  EXPECT_THROW(file.CheckReadable(), EIniFileError);
}

// What is at the name but cannot be read whole is never rewritten, and
// nothing waits on it.
TEST_F(IniFileTest, WhatCannotBeReadWholeIsNeverRewritten) {
  alarm(30);  // a pipe opened for reading would wait for ever
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
  } cases[] = {
      {"pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"folder",
       [](const std::string& p) {
         ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
         WriteFileBytes(p + "/inside", "kept");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder of its own, so what one case creates can't stand in the way of the
    // next.
    ScopedConfigDir dir;
    TIniFile file(dir.IniPath());
    c.make(dir.IniPath());
    EXPECT_EQ(file.ReadString("Sessions", "a", "def"), "def");
    ExpectRefused(file);
    struct stat st;
    ASSERT_EQ(::lstat(dir.IniPath().c_str(), &st), 0);
    // A write that put a new file in place by renaming could have replaced the pipe, so the kind
    // of object is checked as well as the exception.
    EXPECT_FALSE(S_ISREG(st.st_mode));
  }
  // Cancels the timer; otherwise its signal would end the test program during a later test.
  alarm(0);
}

TEST_F(IniFileTest, FileTheUserMayNotReadIsNeverRewritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file; the next test drops to another user";
  const std::string bytes = "[Sessions]\nkeep=./.\n";
  WriteFileBytes(cfg.IniPath(), bytes);
  // Mode 0200 lets the owner write but not read, so a write that took the unreadable file for an
  // empty one could go through and lose the sessions.
  ASSERT_EQ(::chmod(cfg.IniPath().c_str(), 0200), 0);
  ExpectRefused(ini);
  ASSERT_EQ(::chmod(cfg.IniPath().c_str(), 0600), 0);
  EXPECT_EQ(ReadFileBytes(cfg.IniPath()), bytes);
}

TEST_F(IniFileTest, FileTheUserMayNotReadIsNeverRewrittenAsAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming another user needs root; the test above covers it";
  const std::string bytes = "[Sessions]\nkeep=./.\n";
  WriteFileBytes(cfg.IniPath(), bytes);
  // The child's user owns both the folder and the file, so neither lacks write permission and the
  // refusal must come from the failed read. The child gives up its groups before its user id,
  // because afterwards it would no longer have the right to. The parent stays root and can still
  // read the file to compare it.
  ASSERT_EQ(::chown(cfg.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(cfg.IniPath().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(cfg.IniPath().c_str(), 0200), 0);
  const std::string path = cfg.IniPath();
  // The child answers 0 only when every write was refused.
  EXPECT_EXIT(
      {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
        TIniFile file(path);
        int refused = 0;
        try {
          file.WriteString("Sessions", "new", "x");
        } catch (const EIniFileError&) {
          ++refused;
        }
        try {
          file.CheckReadable();
        } catch (const EIniFileError&) {
          ++refused;
        }
        _exit(refused == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFileBytes(cfg.IniPath()), bytes);
}

// The link's target doesn't exist yet, so the first write has to create the file at the far end
// instead of putting one in the link's place.
TEST_F(IniFileTest, LinkToAFileNotYetCreatedStaysALink) {
  test::TempDir real;
  ASSERT_EQ(::symlink((real / "made-later.ini").c_str(), cfg.IniPath().c_str()), 0);
  ini.WriteString("S", "k", "1");
  struct stat st;
  ASSERT_EQ(::lstat(cfg.IniPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(real / "made-later.ini"), "[S]\nk=1\n");
}

TEST(IniFileLock, ConfigurationFoldersLinkedToOneFileKeepEveryWritersKeys) {
  // Two configuration folders, one linking to the other's file, which links
  // on to the real one elsewhere.
  test::TempDir real, a, b;
  const std::string file = real / "shared.ini";
  ASSERT_EQ(::symlink(file.c_str(), (a / "QUORVA32.INI").c_str()), 0);
  ASSERT_EQ(::symlink((a / "QUORVA32.INI").c_str(), (b / "QUORVA32.INI").c_str()), 0);
  constexpr int kWriters = 6, kKeys = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Odd writers go through one link and even writers through two, so they exclude each other
      // only if the lock belongs to the file at the end of the chain.
      TIniFile ini((w % 2 ? a : b) / "QUORVA32.INI");
      try {
        for (int k = 0; k < kKeys; ++k)
          ini.WriteString("Keys", "w" + std::to_string(w) + "k" + std::to_string(k), "1");
      } catch (...) {
        _exit(1);
      }
      // _exit keeps the forked child from returning into the test runner and running the remaining
      // tests a second time.
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The 6 writers add 25 distinct keys each, so anything below 150 means that one writer saved
  // over another's keys.
  EXPECT_EQ(TIniFile(file).ReadSection("Keys").size(), static_cast<size_t>(kWriters * kKeys));
  // The lock file lies beside the real file and not beside a link, and no temporary file is left
  // behind.
  EXPECT_EQ(test::NamesIn(real.path()), (std::vector<std::string>{"shared.ini", "shared.ini.lock"}));
  EXPECT_EQ(test::NamesIn(b.path()), std::vector<std::string>{"QUORVA32.INI"});
}

TEST_F(IniFileTest, FullFileSystemKeepsTheFile) {
  test::TSmallFileSystem fs;
  if (!fs.ok()) GTEST_SKIP() << fs.why();
  TIniFile file(fs / "QUORVA32.INI");
  file.WriteString("Sessions", "keep", "./.");
  const std::string bytes = ReadFileBytes(fs / "QUORVA32.INI");
  fs.Fill();
  // The long value needs more room than the full disk has. The failure must come before the old
  // file is touched, and the names checked below show that no partial file remains.
  EXPECT_THROW(file.WriteString("Sessions", "new", std::string(8000, 'x')), EIniFileError);
  EXPECT_EQ(ReadFileBytes(fs / "QUORVA32.INI"), bytes);
  EXPECT_EQ(fs.Names(), "QUORVA32.INI QUORVA32.INI.lock");
}

}  // namespace
}  // namespace qv
