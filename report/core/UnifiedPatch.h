// Patches out: the unified diff of two files or the recursive patch of two
// folders, from the hunks of the program's own alignment, in the form that
// `patch -p1` and `git apply` take. Lines are the files' own bytes split at
// LF, so a patch applied to the left side gives the right side byte for byte.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "report/core/FolderReport.h"
#include "rules/core/RulesObject.h"

namespace qv {

struct TPatchOptions {
  int context = 3;  // unchanged lines around each hunk
  // The alignment's rules; lines end at LF whatever they say about line ends.
  TRulesObject rules;
};

// Appends the hunks that turn `left` into `right` to `out`, each led by an
// "@@ -a,b +c,d @@" line; `headers` (the "---" and "+++" lines, and what goes
// before them) first, when there is a hunk. Answers false, adding nothing,
// when the two are the same bytes. A pair of lines is context only when
// both are the same bytes, line end included: what the rules take for a
// minor difference is a change here.
bool AppendUnifiedHunks(std::string_view left, std::string_view right, const std::string& headers,
                        const TPatchOptions& opt, std::string& out);

// The time of a file's last change as diff -u writes it after a tab
// ("2027-01-04 14:46:47.668030896 +0000", local time); the epoch for "".
std::string PatchFileTime(const std::string& path);

// The unified diff of two files, headed with their paths as given, or
// "Binary files X and Y differ" (a NUL among the first 8000 bytes of
// either). Answers 0 the same bytes, 1 different, 2 trouble (told on `err`
// as "quorva: PATH: reason").
int FilePatch(const std::string& left, const std::string& right, const TPatchOptions& opt,
              std::ostream& out, std::ostream& err);

// The recursive patch of two folders, paths relative below "a/" and "b/"
// with "diff --git" lines: every file pair whose bytes differ, a file on one
// side only as added or deleted against /dev/null (an empty one too), binary
// files as "Binary files a/X and b/X differ". The request's folders, file
// masks, text rules and hidden entries (always included) decide what is
// walked; its criteria are not used: contents alone decide. Answers as
// FilePatch (2 also when a folder is missing or a pair could not be read).
int FolderPatch(const FolderReportRequest& request, const TPatchOptions& opt, std::ostream& out,
                std::ostream& err);

// FolderPatch for two folders, FilePatch for two files, else trouble.
int RunUnifiedReport(const FolderReportRequest& request, const TPatchOptions& opt, std::ostream& out,
                     std::ostream& err);

}  // namespace qv
