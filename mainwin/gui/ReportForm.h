// The summary window of Quick Compare: shown while the run compares, then
// with its result until the user closes it.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "fileops/gui/FileOpsDialogs.h"
#include "folders/core/QuickCompareCmd.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qv {
class TRowSelection;
class TTreeCompare;
}  // namespace qv

namespace qv::gui {

class TReportForm : public QDialog, public IQuickCompareView {
  Q_OBJECT
 public:
  explicit TReportForm(QWidget* parent = nullptr);

  // IQuickCompareView
  void Start(const std::string& caption) override;
  void ShowFile(const std::string& relativePath) override;
  bool IsVisible() const override { return isVisible(); }
  void ShowResult(const TQuickCompareSummary& summary) override;
  void Hide() override { hide(); }

  // "&Details": the memo below the panel, or the panel alone.
  void DetailsBtnClick();
  bool ShowsDetails() const;
  // "Copy to Clipboard": the memo's selection, or the whole memo.
  void CopyBtnClick();
  // "Print Report": the memo on the printer chosen in the print dialog.
  void PrintBtnClick();

  QLabel* Image;
  TPathLabel* DisplayLabel;
  QPushButton* CancelBtn;
  QPushButton* DetailsBtn;
  QPushButton* CopyBtn;
  QPushButton* PrintBtn;
  QPlainTextEdit* Memo;

 signals:
  void Stopped();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void Stop();
  QWidget* panel_;
  std::vector<std::string> lines_;
};

// The Quick Compare command on the selected rows, with the window's one
// summary window (made at the first use). The window runs RefreshDisplay
// afterwards, since statuses may have changed.
TQuickCompareSummary ExecuteQuickCompare(QWidget* owner, TTreeCompare& tree,
                                         const TRowSelection& selection);

}  // namespace qv::gui
