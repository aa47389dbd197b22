/*
 * Runs the commands that work without a window and turns each result into an exit code: 0, 1 for
 * differences or conflicts, or 2 for trouble. RunHeadless parses and checks the options, wraps the
 * output so that a failed write is noticed, and hands over to RunCommand. That installs a prompt,
 * runs InitializeApplication and applies --rules before it picks one command. The commands read
 * globals such as FirstParam, CommandOptions and CurrentSession, so start-up has to come first;
 * the merge and the unified report parse the raw arguments themselves. Other functions here find
 * the window library and tell whether a window can open at all.
 */
#include "cli/core/Headless.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <streambuf>

#include "cli/core/Startup.h"
#include "folders/core/QuickCompare.h"
#include "folders/core/Snapshot.h"
#include "merge/core/ThreeWayMerge.h"
#include "platform/DynLib.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "report/core/DifferencesReport.h"
#include "report/core/FolderReport.h"
#include "report/core/UnifiedPatch.h"
#include "report/core/VXReport.h"
#include "session/core/Session.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"
#include "sides/core/Sides.h"
#include "viewer/core/ViewerSettings.h"

namespace qv {

namespace {

// CheckOptions prints this text up to its first newline after an unknown option, so the summary
// line has to stay first and on one line; --help prints it whole.
const char* const kUsage =
    "Usage: quorva [SESSION | FOLDER [FOLDER] | FILE [FILE] | LOCAL BASE REMOTE] [options]\n"
    "\n"
    "Without a command option the windows open: a stored session, two folders\n"
    "side by side, two files in the viewer, or three files in the merge window\n"
    "(--mergeoutput=OUT names the result; exit 0 once saved without conflicts).\n"
    "\n"
    "Commands without a window:\n"
    "  --quick FILE1 FILE2     compare two files' contents; prints the result;\n"
    "                          exit 0 identical, 1 different, 2 trouble\n"
    "  --report=differences FILE1 FILE2\n"
    "                          print the differences report of two text files;\n"
    "                          exit 0 no differences, 1 differences, 2 trouble\n"
    "      --side-by-side      both sides next to each other\n"
    "      --no-line-numbers   leave the line numbers out (side by side only)\n"
    "      --show-all          list matching text too (side by side only)\n"
    "      --major-only        leave out minor differences\n"
    "      --maxrows=N         most aligned rows (0: no limit)\n"
    "      --pdf=OUT.pdf       write the printed report to OUT.pdf instead\n"
    "                          --side-by-side and --no-line-numbers each change\n"
    "                          only their own part of the stored report style\n"
    "  --report=folders LEFT RIGHT | --report=folders SESSION\n"
    "                          print the folder comparison report, every folder\n"
    "                          opened; exit 0 all match, 1 differences, 2 trouble;\n"
    "                          a side may be a snapshot file, an archive (tar,\n"
    "                          zip, 7z), REPO@REV, a git revision (REV a tag,\n"
    "                          branch or commit; REPO@REV:sub/dir a folder in it),\n"
    "                          or REMOTE:PATH on a remote rclone knows\n"
    "      --filter=N          show only: 0 any, 1 mismatches, 2 matches,\n"
    "                          3 on both sides, 4 mismatched on both sides,\n"
    "                          5 one side only, 6 left older, 7 left newer\n"
    "                          (default: the session's own); the exit code is\n"
    "                          that of the whole comparison, whatever is shown\n"
    "      --hidden            list hidden entries (names beginning with \".\")\n"
    "                          and special files too, as the option \"Show\n"
    "                          Hidden/System Files\" does; they are compared\n"
    "                          either way, and when they are not listed\n"
    "                          standard error tells how many of their pairs\n"
    "                          differ\n"
    "      --gitignore         leave out what git ignores in the repository of\n"
    "                          each side (its .gitignore files, .git/info/exclude,\n"
    "                          core.excludesFile; tracked files stay), as the\n"
    "                          session option \"Leave out what git ignores\" does\n"
    "      --pdf=OUT.pdf       write the printed report to OUT.pdf instead\n"
    "                          (Letter pages, as the printer would print it;\n"
    "                          OUT is replaced only when the PDF is complete)\n"
    "  --report=unified [-U N] FILE1 FILE2 | --report=unified LEFT RIGHT\n"
    "                          print a unified diff of two files (the hunks of\n"
    "                          the program's own alignment, N lines of context,\n"
    "                          default 3), or of two folders a recursive patch\n"
    "                          of every file whose bytes differ, paths below a/\n"
    "                          and b/, one-sided files added or deleted against\n"
    "                          /dev/null, binary files as \"Binary files ...\n"
    "                          differ\"; patch -p1 and git apply take it;\n"
    "                          exit 0 same, 1 different, 2 trouble\n"
    "  --merge LOCAL BASE REMOTE [-o OUT] [-L LABEL]...\n"
    "                          merge the changes LOCAL and REMOTE each made to\n"
    "                          BASE, under the rules set; writes the merged text\n"
    "                          to OUT (replaced only once complete) or standard\n"
    "                          output, conflicts between <<<<<<<, |||||||\n"
    "                          (the base lines), ======= and >>>>>>> markers;\n"
    "                          up to three -L name LOCAL, BASE and REMOTE there\n"
    "                          (default: the file names); binary files are\n"
    "                          refused; exit 0 merged, 1 conflicts, 2 trouble\n"
    "      --maxrows=N         most aligned rows of each alignment (0: no limit)\n"
    "  --snapshot=OUTFILE FOLDER  write the snapshot of FOLDER's whole tree,\n"
    "                          hidden entries always included (standard error\n"
    "                          tells how many); --hidden changes nothing here\n"
    "  --help                  show this text\n"
    "  --version               show the program's version\n"
    "\n"
    "A command also exits 2 when a file or folder could not be read or its\n"
    "output could not be written.\n"
    "\n"
    "Options:\n"
    "  --rules=NAME            use the named rules set of the configuration\n"
    "  --noedit, /noedit       open the viewer's sides not editable\n"
    "  --mergeoutput=PATH, /mergeoutput=PATH\n"
    "                          the viewer saves a modified side to PATH\n"
    "\n"
    "The configuration file QUORVA32.INI is kept in $QUORVA_CONFIG_DIR, else in\n"
    "$XDG_CONFIG_HOME/quorva (~/.config/quorva).\n";

// A new command needs its name here, a branch in RunCommand, and an entry in the list of
// IsKnownOption, without which CheckOptions refuses it before it can run.
const char* const kCommands[] = {"quick", "report", "snapshot", "merge", "help", "version"};

// Applies --rules=NAME to CurrentSession; false when no such rules set exists.
bool ApplyRulesOption(std::ostream& err) {
  std::string name;
  if (!OptionValue(CommandOptions, "rules", name)) return true;
  // A negative index means the name is not in the list. RunCommand then dispatches nothing and its
  // exit code stays 2.
  if (NamedRules.IndexOfName(name) < 0) {
    err << "quorva: no rules set named \"" << name << "\"\n";
    return false;
  }
  // One stored string feeds both rule sets, so folder and text comparison follow the same named
  // set. The name is assigned after the load, in the same order as at start-up.
  std::string value = NamedRules.Value(name);
  CurrentSession.FolderRules.LoadFromString(value);
  CurrentSession.TextRules.LoadFromString(value);
  CurrentSession.TextRules.Name = name;
  return true;
}

int RunQuick(std::ostream& out, std::ostream& err) {
  if (FirstParam.empty() || SecondParam.empty()) {
    err << "quorva: --quick needs two files\n";
    return 2;
  }
  const TContentsAnswer r =
      QuickCompareFiles(FirstParam, SecondParam, CurrentSession.FolderRules, CurrentSession.TextRules);
  out << (r == TContentsAnswer::Same        ? "Files are identical"
          : r == TContentsAnswer::Different ? "Files DO NOT match"
                                            : "Quick compare failed")
      << "\n";
  // Whatever is neither Same nor Different counts as trouble, so a comparison that failed is not
  // taken for a difference by a calling script.
  return r == TContentsAnswer::Same ? 0 : r == TContentsAnswer::Different ? 1 : 2;
}

// A whole number option; false (with a message) when it is not one.
bool IntOption(const char* name, long low, long high, long& value, std::ostream& err) {
  std::string text;
  // Without the option `value` is left alone, so callers put their default in it beforehand.
  if (!OptionValue(CommandOptions, name, text)) return true;
  long v;
  // The parse is tested first because `v` has no value until it succeeds. Both bounds are allowed:
  // for --filter, with 0 to 7, a 7 passes and an 8 is refused.
  if (!ParseIniInteger(text, v) || v < low || v > high) {
    err << "quorva: --" << name << " needs a number from " << low << " to " << high << "\n";
    return false;
  }
  value = v;
  return true;
}

// Writes to an output stream for the merge's writer.
class TOstreamStream : public TStream {
 public:
  explicit TOstreamStream(std::ostream& out) : out_(out) {}
  // The target may be a pipe, so there is no going back: the text has to arrive in its final
  // order, and a seek changes nothing.
  void Seek(uint64_t) override {}
  size_t Read(void*, size_t) override { return 0; }
  // Answers the full count or 0, never a partial one, as an ostream does not tell how many bytes
  // of a failed write got out.
  size_t Write(const void* buf, size_t n) override {
    out_.write(static_cast<const char*>(buf), static_cast<std::streamsize>(n));
    if (out_) return n;
    // An ostream can fail without setting errno; EIO then stands in, so that code reading errno
    // does not find 0 after a failure.
    if (errno == 0) errno = EIO;
    return 0;
  }

 private:
  std::ostream& out_;
};

// --merge LOCAL BASE REMOTE [-o OUT] [-L LABEL]...: the files and the
// one-dash options are read from the arguments as given, in any order.
int RunMerge(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // ParseCommandLine cannot serve here: it knows no one-dash options and would take the "-o" of
  // "-o out a b c" as the first path.
  std::vector<std::string> files, labels;
  std::string output;
  bool toFile = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Options with two dashes, --merge itself among them, are already in CommandOptions and are
    // looked up there.
    if (a.rfind("--", 0) == 0) continue;
    if (a == "-o" || a == "-L") {
      // The value is the following argument, whatever it looks like, and ++i below steps over it
      // so that it is not read again as a file.
      if (i + 1 == args.size()) {
        err << "quorva: " << a << " needs a value\n";
        return 2;
      }
      if (a == "-o") {
        output = args[++i];
        toFile = true;
      } else {
        labels.push_back(args[++i]);
      }
      continue;
    }
    // The size test lets a lone "-" through as a file name; only a dash with something after it is
    // refused.
    if (a.size() > 1 && a[0] == '-') {
      err << "quorva: --merge takes -o OUT and -L LABEL, not " << a << "\n";
      return 2;
    }
    files.push_back(a);
  }
  if (files.size() != 3) {
    err << "quorva: --merge needs three files: LOCAL BASE REMOTE\n";
    return 2;
  }
  if (labels.size() > 3) {
    err << "quorva: --merge takes at most three labels (-L)\n";
    return 2;
  }
  // `toFile` is kept apart from `output` so that an empty name after -o is an error and does not
  // quietly send the result to standard output.
  if (toFile && output.empty()) {
    err << "quorva: -o needs a file name\n";
    return 2;
  }
  // The configured limit is the default that --maxrows may replace.
  long maxRows = ConfiguredMaxRows();
  if (!IntOption("maxrows", 0, 0x7FFFFFFF, maxRows, err)) return 2;

  // LOCAL, BASE, REMOTE as given. A regular file is read where it lies,
  // BASE through two descriptors (one for each alignment); anything else (a
  // pipe) can be read once only, so it is read into memory, up to a bound.
  TFileStream files1[3], baseAgain;
  TMemoryStream copies[3], baseCopy;
  // These point into the arrays above, which therefore have to live until the merged text is
  // written.
  TStream* streams[3];
  for (size_t k = 0; k < 3; ++k) {
    struct stat st;
    bool ok;
    if (::stat(files[k].c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      // Only BASE, at index 1, is opened a second time: it is aligned with LOCAL and with REMOTE,
      // and each alignment needs a read position of its own.
      ok = files1[k].OpenRead(files[k]) && (k != 1 || baseAgain.OpenRead(files[k]));
      streams[k] = &files1[k];
    } else {
      // The row limit serves as the bound for the load as well; with --maxrows=0 the bound passed
      // is -1.
      ok = copies[k].LoadFromFile(files[k], maxRows > 0 ? maxRows : -1);
      // A pipe cannot be read again, so the second BASE stream takes its data from the first.
      if (k == 1) baseCopy.Data = copies[k].Data;
      streams[k] = &copies[k];
    }
    if (!ok) {
      // The message relies on errno as the failed open or load left it, so no call that may change
      // errno belongs in between.
      err << "quorva: " << files[k] << ": " << std::strerror(errno) << "\n";
      return 2;
    }
    // Only the first 8000 bytes are judged. The resize to the count really read matters for short
    // files: one of 10 bytes gives a 10 byte head, without 7990 padding zeros that are not in the
    // file.
    std::string head(8000, '\0');
    try {
      streams[k]->Seek(0);
      head.resize(streams[k]->Read(head.data(), head.size()));
    } catch (const EStreamError& e) {
      err << "quorva: " << files[k] << ": " << std::strerror(e.Code) << "\n";
      return 2;
    }
    if (LooksBinary(head)) {
      err << "quorva: " << files[k] << " is a binary file: not merged\n";
      return 2;
    }
  }
  // Labels replace the file names in the order LOCAL, BASE, REMOTE. With a single "-L mine" only
  // LOCAL is renamed, and the other two keep their paths as typed.
  TMergeLabels names{files[0], files[1], files[2]};
  if (labels.size() > 0) names.Local = labels[0];
  if (labels.size() > 1) names.Base = labels[1];
  if (labels.size() > 2) names.Remote = labels[2];

  TThreeWayMerge merge;
  merge.Rules.Assign(CurrentSession.TextRules);
  merge.MaxRows = static_cast<int32_t>(maxRows);
  // The order here is BASE, BASE, LOCAL, REMOTE, unlike the command line. The pointer comparison
  // tells whether BASE was a regular file and so which second stream was filled; the cast gives
  // both branches of the choice one common type.
  merge.SetStreams(*streams[1], streams[1] == &files1[1] ? static_cast<TStream&>(baseAgain) : baseCopy,
                   *streams[0], *streams[2]);
  int rc;
  try {
    rc = merge.Merge();
  } catch (const EStreamError& e) {
    err << "quorva: not merged: " << e.what() << ": " << std::strerror(e.Code) << "\n";
    return 2;
  }
  if (rc != 0) {
    err << "quorva: not merged: an alignment reached the row limit (--maxrows)\n";
    return 2;
  }
  if (toFile) {
    // A code other than 0 means the file was not written; it goes through DosErrorText and not
    // strerror.
    if (int code = merge.WriteFile(output, names)) {
      err << "quorva: cannot write " << output << ": " << DosErrorText(code) << "\n";
      return 2;
    }
  } else {
    // `out` is the watched stream made by RunHeadless, which reports a failed write and turns the
    // exit code into 2. That is why the result of Write can be dropped here.
    TOstreamStream stream(out);
    // A failed write shows as standard output's own error.
    (void)merge.Write(stream, names);
    out.flush();
  }
  // Conflicts do not hold back the output: the text with its markers has been written by now, and
  // 1 only tells that it needs work.
  return merge.ConflictCount() > 0 ? 1 : 0;
}
}  // namespace

// The second path is returned without a check that the file is there, so a missing file shows only
// when the caller tries to open it.
std::string ProgramFilePath(const std::string& name) {
  const std::string exe = platform::ExecutableDir();
  const std::string beside = exe + "/" + name;
  if (platform::FileExists(beside)) return beside;
  return exe + "/" + QUORVA_PRIVATE_LIBDIR + "/" + name;
}

std::string GuiLibraryPath() { return ProgramFilePath(QUORVA_GUI_LIBRARY); }

std::string WindowProgramPath() { return ProgramFilePath(QUORVA_WINDOW_PROGRAM); }

namespace {

// --pdf=OUT: the printed report is drawn by the window library, loaded for
// it with Qt's offscreen platform, so no display is needed. False (with a
// message) when the option is empty or the library cannot be loaded; true
// with no output when the option is not given.
bool PdfOption(TPdfOutput& pdf, bool& wanted, std::ostream& err) {
  wanted = OptionValue(CommandOptions, "pdf", pdf.path);
  if (!wanted) return true;
  if (pdf.path.empty()) {
    err << "quorva: --pdf needs a file name\n";
    return false;
  }
  pdf.path = platform::AbsolutePath(pdf.path);
  static std::unique_ptr<platform::TDynLib> gui;
  std::string error;
  if (!gui) gui = platform::TDynLib::Open(GuiLibraryPath(), error);
  // `entry` is null both when the library did not open and when it lacks the symbol. In the second
  // case there may be no error text, hence the optional colon in the message.
  auto entry = gui ? reinterpret_cast<TPdfWriter (*)()>(gui->Symbol("QuorvaPdfWriter")) : nullptr;
  if (!entry) {
    err << "quorva: cannot load the window library for --pdf" << (error.empty() ? "" : ": ") << error
        << "\n";
    return false;
  }
  // The writer is required but the text measure is not: without that symbol pdf.measure keeps its
  // initial value.
  pdf.write = entry();
  // Measuring texts needs the application the writer's entry started.
  if (auto measure = reinterpret_cast<TTextMeasure (*)()>(gui->Symbol("QuorvaTextMeasure")))
    pdf.measure = measure();
  // Qt's clean-up runs at exit, so the library stays loaded.
  (void)gui.release();
  return true;
}

int RunDifferences(std::ostream& out, std::ostream& err) {
  if (FirstParam.empty() || SecondParam.empty()) {
    err << "quorva: --report=differences needs two files\n";
    return 2;
  }
  // The stored configuration comes first and the command line changes single fields of it, so
  // options not given keep their stored values.
  DifferencesReportOptions opt = ReportOptionsFromConfig();
  // Each style option sets only its own part of the stored style.
  if (HasOption(CommandOptions, "side-by-side")) opt.sideBySide = true;
  if (HasOption(CommandOptions, "no-line-numbers")) opt.lineNumbers = false;
  if (HasOption(CommandOptions, "show-all")) opt.display = TReportDisplay::ShowAll;
  // Tested after --show-all, so --major-only wins when both are given.
  if (HasOption(CommandOptions, "major-only")) opt.display = TReportDisplay::JustMajorChanges;
  // IntOption works on a long; its upper bound of 0x7FFFFFFF makes the cast back to 32 bits
  // lossless.
  long maxRows = opt.maxRows;
  if (!IntOption("maxrows", 0, 0x7FFFFFFF, maxRows, err)) return 2;
  opt.maxRows = static_cast<int32_t>(maxRows);
  TPdfOutput pdf;
  bool toPdf = false;
  // The window library is loaded last, after the cheaper checks have passed.
  if (!PdfOption(pdf, toPdf, err)) return 2;
  return RunDifferencesReport(FirstParam, SecondParam, CurrentSession.TextRules, opt, out,
                              toPdf ? &pdf : nullptr);
}

int RunFolders(std::ostream& out, std::ostream& err) {
  FolderReportRequest rq;
  // A lone first argument that names a stored session selects its folders and settings; with a
  // second argument both are taken as sides.
  if (StartMode.Kind == TStartKind::Session && SecondParam.empty()) {
    TSession s;
    s.LoadFromList(StartMode.Session);
    rq = FolderReportRequest::FromSession(s);
    // The stored session brings its own rules, so an explicit --rules has to be copied over them.
    // The other branch needs no such step, as it starts from CurrentSession, which
    // ApplyRulesOption has already changed.
    if (HasOption(CommandOptions, "rules")) {
      rq.criteria.Assign(CurrentSession.FolderRules);
      rq.textRules = CurrentSession.TextRules;
    }
  } else {
    if (FirstParam.empty() || SecondParam.empty()) {
      err << "quorva: --report=folders needs two folders or a session name\n";
      return 2;
    }
    rq = FolderReportRequest::FromSession(CurrentSession);
    rq.left = AbsolutePlace(FirstParam);
    rq.right = AbsolutePlace(SecondParam);
  }
  // The option can only switch this on; without it the session's own setting stands.
  if (HasOption(CommandOptions, "gitignore")) rq.leaveOutGitIgnored = true;
  TIniFile ini = ConfigIni();
  rq.showHidden =
      ini.ReadBool("Directory Window", "ShowHidden", false) || HasOption(CommandOptions, "hidden");
  rq.showFolders = ini.ReadBool("Directory Window", "Subdirectories", true);
  // --filter overrides the session's initial display filter.
  long filter = rq.displayFilter ? static_cast<long>(*rq.displayFilter) : -1;
  // The preset -1 means no filter and lies outside 0 to 7, so it cannot be typed. Without a
  // session filter, --filter=1 turns -1 into 1, and no option passes -1 on to DisplayFilterOf.
  if (!IntOption("filter", 0, 7, filter, err)) return 2;
  rq.displayFilter = DisplayFilterOf(static_cast<int>(filter));
  rq.reportFont = ini.ReadString("Directory Window", "ReportFont", "Arial;10");
  TPdfOutput pdf;
  bool toPdf = false;
  if (!PdfOption(pdf, toPdf, err)) return 2;
  return RunFolderReport(rq, out, err, toPdf ? &pdf : nullptr);
}

// --report=unified [-U N] LEFT RIGHT: the paths and -U are read from the
// arguments as given, in any order, so a patch names the files as typed.
int RunUnified(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> paths;
  TPatchOptions opt;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) == 0) continue;
    if (a.rfind("-U", 0) == 0) {
      // Both spellings work: "-U5" is longer than two characters and yields "5", while a bare "-U"
      // takes the next argument. At the end of the line it yields an empty text for the number
      // check.
      std::string n = a.size() > 2 ? a.substr(2) : i + 1 < args.size() ? args[++i] : "";
      long v;
      if (!ParseIniInteger(n, v) || v < 0 || v > 1000000) {
        err << "quorva: -U needs a number from 0 to 1000000\n";
        return 2;
      }
      opt.context = static_cast<int>(v);
      continue;
    }
    if (a.size() > 1 && a[0] == '-') {
      err << "quorva: --report=unified takes -U N, not " << a << "\n";
      return 2;
    }
    paths.push_back(a);
  }
  if (paths.size() != 2) {
    err << "quorva: --report=unified needs two files or two folders\n";
    return 2;
  }
  FolderReportRequest rq = FolderReportRequest::FromSession(CurrentSession);
  // The paths are not made absolute as in RunFolders, since they appear in the patch headers.
  rq.left = paths[0];
  rq.right = paths[1];
  opt.rules = CurrentSession.TextRules;
  return RunUnifiedReport(rq, opt, out, err);
}

// Only the unified report gets the raw arguments; the other two work from the parsed globals. An
// unknown or absent kind ends in the message and 2.
int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string kind;
  OptionValue(CommandOptions, "report", kind);
  if (SameText(kind, "differences")) return RunDifferences(out, err);
  if (SameText(kind, "folders")) return RunFolders(out, err);
  if (SameText(kind, "unified")) return RunUnified(args, out, err);
  err << "quorva: --report=differences, --report=folders or --report=unified\n";
  return 2;
}

}  // namespace

// InitializeApplication asks this too, to decide whether paths stay as typed or are made absolute,
// so a name added to kCommands changes both.
bool IsHeadlessCommand(const std::vector<std::string>& options) {
  for (const char* c : kCommands)
    if (HasOption(options, c)) return true;
  return false;
}

bool NeedsWindowLibrary(const std::vector<std::string>& options) {
  return !IsHeadlessCommand(options) || HasOption(options, "pdf");
}

std::string NoWindowReason(const std::vector<std::string>& args) {
  // A variable that is set but empty counts as not set.
  auto set = [](const char* var) {
    const char* v = std::getenv(var);
    return v && *v;
  };
  // Qt takes "-platform NAME" (or "--platform"), else the variable; either may
  // list several platforms ("wayland;xcb"), each with options after ":".
  std::string chosen;
  // The last pair wins, and a -platform at the very end, with no name after it, is ignored by the
  // loop bound.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-platform" || args[i] == "--platform") chosen = args[i + 1];
  if (chosen.empty() && set("QT_QPA_PLATFORM")) chosen = std::getenv("QT_QPA_PLATFORM");
  if (chosen.empty()) {
    // With no platform chosen, either display variable is enough for an empty answer, meaning a
    // window may open.
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return {};
  } else {
    // One reachable platform in the list is enough. For "wayland;xcb" the first pass reads 0 to 7
    // and goes on at 8; the second reads "xcb" up to 11 and sets 12, which is past the size and
    // ends the loop.
    for (size_t from = 0; from <= chosen.size();) {
      size_t end = chosen.find(';', from);
      if (end == std::string::npos) end = chosen.size();
      // The name stops at whichever comes first, its own end or a colon; a colon in a later entry,
      // or none at all, leaves `end` as the smaller.
      const std::string name = chosen.substr(from, std::min(end, chosen.find(':', from)) - from);
      from = end + 1;
      // Without this skip the empty entry after "xcb;" would count as some other platform and let
      // the window through with no display.
      if (name.empty()) continue;
      // Any other platform (offscreen, vnc, a framebuffer) is Qt's to try.
      if (name == "xcb" ? set("DISPLAY") : name.rfind("wayland", 0) == 0 ? set("WAYLAND_DISPLAY") : true)
        return {};
    }
  }
  return "quorva: cannot open a window: no display (--report, --quick and --snapshot need none)";
}

bool CheckOptions(const std::vector<std::string>& options, std::ostream& err) {
  for (const std::string& o : options) {
    if (IsKnownOption(o)) continue;
    // Slash arguments are options only under known names, so this one had "--".
    std::string_view usage(kUsage);
    err << "quorva: unknown option --" << o << "\n"
        << usage.substr(0, usage.find('\n') + 1) << "Try 'quorva --help' for more information.\n";
    return false;
  }
  return true;
}

namespace {

// Hands everything on to another buffer and keeps the errno of its first
// failure, which the stream's state alone does not tell.
class TWatchedBuf : public std::streambuf {
 public:
  // No put area is set up, so each character passes through overflow or xsputn and nothing is held
  // back here. The target buffer is not owned and has to outlive this one.
  explicit TWatchedBuf(std::streambuf* to) : to_(to) {}
  bool Failed() const { return failed_; }
  int Error() const { return error_; }

 protected:
  int overflow(int c) override {
    // An overflow call with eof carries no character and is treated as a flush; not_eof turns its
    // success into a value that differs from eof.
    if (c == traits_type::eof()) return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    if (to_->sputc(traits_type::to_char_type(c)) == traits_type::eof())
      return Fail(), traits_type::eof();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // A short count is a failure even though part of the text got out.
    std::streamsize done = to_->sputn(s, n);
    if (done < n) Fail();
    return done;
  }
  int sync() override { return to_->pubsync() == 0 ? 0 : (Fail(), -1); }

 private:
  void Fail() {
    // Only the first errno is kept, as later failures may come with another cause. It can be 0,
    // which RunHeadless words as "write error".
    if (!failed_) error_ = errno;
    failed_ = true;
  }
  std::streambuf* to_;
  bool failed_ = false;
  int error_ = 0;
};

int RunCommand(const TCommandLine& cl, const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err) {
  // Help and version are answered before start-up, so they work even when the configuration file
  // cannot be read.
  if (HasOption(cl.Options, "help")) {
    out << kUsage;
    return 0;
  }
  if (HasOption(cl.Options, "version")) {
    out << "Quorva Compare " << QUORVA_VERSION << "\n";
    return 0;
  }
  THeadlessPrompt prompt;
  IPrompt* previous = SetPrompt(&prompt);
  // Starts as trouble, so an exception or a refused --rules ends with 2 without further code.
  int code = 2;
  try {
    InitializeApplication(args);
    if (ApplyRulesOption(err)) {
      std::string snapshot;
      // The order decides when several commands are given: --quick comes before --report, then
      // --merge, then --snapshot.
      if (HasOption(CommandOptions, "quick")) code = RunQuick(out, err);
      else if (HasOption(CommandOptions, "report")) code = RunReport(args, out, err);
      else if (HasOption(CommandOptions, "merge")) code = RunMerge(args, out, err);
      else if (HasOption(CommandOptions, "snapshot")) {
        OptionValue(CommandOptions, "snapshot", snapshot);
        code = RunSnapshotCommand(snapshot, FirstParam, err);
      }
    }
  } catch (const EIniFileError& e) {
    err << "quorva: " << e.what() << "\n";
  } catch (const std::exception& e) {
    err << "quorva: " << e.what() << "\n";
  }
  // `prompt` is a local object, so the previous one has to be back before this function returns.
  // Both handlers above fall through to this line.
  SetPrompt(previous);
  // A folder or file that could not be read leaves the result incomplete.
  if (prompt.Problems() > 0) code = 2;
  return code;
}

}  // namespace

int RunHeadless(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TCommandLine cl = ParseCommandLine(args);
  // Checked before start-up, so a mistyped option neither reads the configuration nor lets
  // start-up write the built-in rules into it.
  if (!CheckOptions(cl.Options, err)) return 2;
  const TIniReadScope iniReads;
  // Only `out` is watched. The command writes to `watched`, which passes everything to the
  // caller's own buffer.
  TWatchedBuf buf(out.rdbuf());
  std::ostream watched(&buf);
  int code = RunCommand(cl, args, watched, err);
  // Buffered text may fail only when it is pushed out, so the flush has to come before the test
  // below.
  watched.flush();
  // Output cut short by a full disk or a closed pipe must not pass for the
  // whole result, as with diff and cmp.
  if (buf.Failed() || !watched) {
    err << "quorva: standard output: " << (buf.Error() ? std::strerror(buf.Error()) : "write error")
        << "\n";
    // Replaces the command's own code, even a 0 or 1 it had reached properly.
    return 2;
  }
  return code;
}

}  // namespace qv
