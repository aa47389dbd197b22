// The report destination dialog, the save dialog the reports and snapshots
// ask for a file name with, and the folder window's folder report command.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QPushButton;

namespace qv {
class TRulesObject;
class TTreeCompare;
}  // namespace qv

namespace qv::gui {

// Where a report goes.
enum class TReportDest { None, Printer, File, Clipboard };

class TReportDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TReportDlg(QWidget* parent = nullptr);
  TReportDest Choice = TReportDest::None;

  QPushButton* PrinterBtn;
  QPushButton* FileBtn;
  QPushButton* ClipboardBtn;
  QPushButton* CancelBtn;

 protected:
  void showEvent(QShowEvent* e) override;
};

// Shows TReportDlg modally with `caption`; the chosen destination, 0 when
// cancelled.
TReportDest ExecuteReportDlg(QWidget* owner, const QString& caption);

// The folder of the file last chosen in the save dialog during this run.
extern QString LastSaveFolder;

// Asks for a file to write, with the overwrite question; empty when
// cancelled. `preset` is the file offered. The dialog starts in the preset's
// folder when it names one, else where the user last saved, else in
// `folder` (that of the side the file is about), never just in the working
// folder.
QString ExecuteSaveDialog(QWidget* owner, const QString& title, const QString& preset,
                          const QString& folder = QString());

// Writes the lines to `path`, each ended by CR LF, with platform::ReplaceFile;
// false with the reason shown as an error box.
bool WriteReportFile(const QString& path, const std::vector<std::string>& lines);

// Writes `text` to `path` as it is, with platform::ReplaceFile; false with the
// reason shown as an error box.
bool WriteTextFile(const QString& path, const std::string& text);

// The patch of two files (the viewer's) or of the comparison's two base
// folders (the folder window's), as --report=unified writes it, under
// `rules`; false, after an error box, when a file or folder could not be
// read (the patch is then not written).
bool BuildFilePatch(const std::string& left, const std::string& right, const TRulesObject& rules,
                    std::string& text);
bool BuildFolderPatch(const TTreeCompare& tree, std::string& text);

// "Save as &Patch..." of the folder window: the patch of its base folders
// saved to a file the save dialog gives (preset "changes.patch"). True when
// written.
bool ExecuteSaveFolderPatch(QWidget* owner, const TTreeCompare& tree);

// "&Print..." of the folder window: the destination dialog captioned
// "Folder Compare Report", then the report of every listed row saved to a
// file (preset "Report.prn"), put on the clipboard or printed. True when the
// report was written or printed.
bool ExecuteFolderReport(QWidget* owner, const TTreeCompare& tree,
                         const std::vector<std::string>& filters);

}  // namespace qv::gui
