// "Find Filename": a small window that stays on top and selects the first
// file row whose name begins with the typed text, as it is typed.
#pragma once

#include <QDialog>

class QLineEdit;
class QListView;
class QPushButton;

namespace qv {
class TTreeCompare;
}

namespace qv::gui {

class TFindFilename : public QDialog {
  Q_OBJECT
 public:
  TFindFilename(QListView* list, TTreeCompare& tree, QWidget* parent = nullptr);

  QLineEdit* FilenameEdit;
  QPushButton* CloseBtn;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FilenameEditChange(const QString& text);
  QListView* list_;
  TTreeCompare& tree_;
};

// The first file row (folder pairs are passed over) with a left, else a
// right, name that begins with `text` in any letter case; -1 for none.
int FindFilenameRow(const TTreeCompare& tree, const QString& text);

// The window's one Find Filename window over its list, made at the first
// call: shown with an empty edit, raised and activated.
TFindFilename* ShowFindFilename(QListView* list, TTreeCompare& tree);

}  // namespace qv::gui
