// The merge on real history: the shared corpus of merges from a public
// project (base, both sides, git merge-file's result and the merge commit's
// own text), and conflicts made from it by editing one line on both sides.
// Skipped where the corpus is not beside the project.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "merge/core/ThreeWayMerge.h"
#include "rules/core/BuiltinRules.h"
#include "shell/testsupport/TempDir.h"

namespace qv {
namespace {

// Unpacks recorded merges into a temporary folder and runs the merge engine twice on each: once on
// the recorded texts, compared with git's result and the commit, and once after one line is edited
// differently on both sides. The loop mostly counts outcomes, and the expectations after it judge
// the totals. A merge that returns anything but 0 ends the test at once.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line gets an end here, so a text whose last line had none comes back with one: "a\nb"
// split and joined is "a\nb\n".
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// The index of a line of some length near the middle of `a` that occurs once
// in each text, or -1.
int UniqueLine(const std::vector<std::string>& a, const std::vector<std::string>& b,
               const std::vector<std::string>& c) {
  const auto once = [](const std::vector<std::string>& v, const std::string& s) {
    return std::count(v.begin(), v.end(), s) == 1;
  };
  // Searches outward from the middle: with 5 lines the order is 2, 3, 1, 4, 0. Past the start the
  // subtraction wraps to a huge index, which the range check below skips.
  for (size_t d = 0; d < a.size(); ++d)
    for (size_t i : {a.size() / 2 + d, a.size() / 2 - d}) {
      if (i >= a.size() || a[i].size() < 8) continue;
      if (once(a, a[i]) && once(b, a[i]) && once(c, a[i])) return static_cast<int>(i);
    }
  return -1;
}

TEST(MergeCorpus, RealMergesComeOutAsGitAndTheCommitHaveThem) {
  const std::string archive = QUORVA_MERGE_CORPUS;
  if (::access(archive.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus at " << archive;
  test::TempDir dir;
  ASSERT_EQ(std::system(("tar -xJf '" + archive + "' -C '" + dir.path() + "'").c_str()), 0);
  TRulesObject rules;
  rules.LoadFromString(kBuiltinRules[0].Value);

  int clean = 0, identical = 0, committed = 0, wrong = 0, gitConflicts = 0, flagged = 0;
  int scripted = 0, scriptedFlagged = 0;
  std::string wrongCases;
  for (const std::string& top : test::NamesIn(dir.path())) {
    for (const std::string& name : test::NamesIn(dir / top)) {
      const std::string at = dir / top + "/" + name + "/";
      const std::string base = test::ReadFileBytes(at + "base"), ours = test::ReadFileBytes(at + "ours"),
                        theirs = test::ReadFileBytes(at + "theirs");
      const bool gitClean = std::atoi(test::ReadFileBytes(at + "git-conflicts").c_str()) == 0;
      TThreeWayMerge m;
      m.Rules = rules;
      m.SetTexts(base, ours, theirs);
      ASSERT_EQ(m.Merge(), 0) << name;
      const std::string text = m.MergedText();
      const bool same = text == test::ReadFileBytes(at + "git-merged");
      const bool asCommitted = text == test::ReadFileBytes(at + "committed");
      if (gitClean) {
        ++clean;
        // A conflict where git found none lands in none of the three counters; it only lowers the
        // share of identical results checked at the end.
        if (m.ConflictCount() == 0 && same) ++identical;
        else if (m.ConflictCount() == 0 && asCommitted) ++committed;
        else if (m.ConflictCount() == 0) {
          ++wrong;
          wrongCases += " " + name;
        }
      } else {
        ++gitConflicts;
        if (m.ConflictCount() > 0 || asCommitted) ++flagged;
      }

      // One line both sides edit, each its own way, must conflict.
      std::vector<std::string> b = SplitLines(base), o = SplitLines(ours), t = SplitLines(theirs);
      const int line = UniqueLine(b, o, t);
      // Skips only the scripted part, since the counts for the recorded merge are already made.
      if (line < 0) continue;
      // The line occurs once in each text, so both searches below find it and never dereference
      // the end.
      const std::string target = b[static_cast<size_t>(line)];
      *std::find(o.begin(), o.end(), target) += " /* ours */";
      *std::find(t.begin(), t.end(), target) += " /* theirs */";
      ++scripted;
      TThreeWayMerge edited;
      edited.Rules = rules;
      edited.SetTexts(base, JoinLines(o), JoinLines(t));
      ASSERT_EQ(edited.Merge(), 0) << name;
      const std::string both = edited.MergedText();
      // A conflict elsewhere in the file is not enough: both edited lines must stand in the merged
      // text.
      if (edited.ConflictCount() > 0 && both.find(target + " /* ours */\n") != std::string::npos &&
          both.find(target + " /* theirs */\n") != std::string::npos)
        ++scriptedFlagged;
    }
  }
  std::cout << "clean in git: " << clean << ", the same bytes: " << identical
            << ", as committed: " << committed << ", merged otherwise: " << wrong
            << "; conflicts in git: " << gitConflicts << ", flagged: " << flagged
            << "; scripted conflicts: " << scripted << ", flagged: " << scriptedFlagged << "\n";
  // Without a clean merge the percentage check below would pass as 0 >= 0.
  ASSERT_GT(clean, 0);
  // At least 97 percent, in whole numbers: of 200 clean merges 194 must be identical, as 19400 >=
  // 19400.
  EXPECT_GE(identical * 100, clean * 97);
  EXPECT_EQ(wrong, 0) << wrongCases;
  EXPECT_EQ(flagged, gitConflicts);
  EXPECT_GT(scripted, clean / 2);
  EXPECT_EQ(scriptedFlagged, scripted);
}

}  // namespace
}  // namespace qv
