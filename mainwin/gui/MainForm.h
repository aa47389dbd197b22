// The folder window: the comparison of the two base folders as one list, with
// the side headers, the colour legend and the status bar.
#pragma once

#include <QFrame>
#include <QMainWindow>
#include <QTimer>

#include "mainwin/core/RowStyle.h"
#include "mainwin/gui/PairList.h"

class QLabel;
class QListView;
class QToolButton;

namespace qv::gui {

class TMainForm;

// One side's header: browse button, base folder text, time-zone button.
class THeader : public QFrame {
  Q_OBJECT
 public:
  THeader(int side, QWidget* parent);
  int Side;
  QToolButton* Browse;
  QLabel* Text;
  QToolButton* TimeZoneAdjust;
  void SetHighlight(bool on);
};

// A paint box that asks its window to paint it.
class TPaintBox : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
 signals:
  void Paint(QPainter& p);
  void DoubleClicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
};

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Rebuilds the comparison from CurrentSession; nothing while it has no name.
  void RefreshComparison();
  void UpdateCommands();
  void UpdateStatusTexts();
  void UpdateHeaders();
  void UpdateCaption();
  void UpdateFreeSpace();
  void InvalidateRow(int row);

  QWidget* HeaderPanel;
  THeader* Header1;
  THeader* Header2;
  QListView* ListBox;
  QFrame* Legend;
  TPaintBox* LegendBox;
  TPaintBox* Statusbar;
  QTimer Timer;

  TPairListModel* Model() const { return model_; }
  TRowPaintSettings& PaintSettings() { return paint_; }
  const std::string& LeftStatusText() const { return leftStatus_; }
  const std::string& RightStatusText() const { return rightStatus_; }
  double LeftFreeSpace = 0, RightFreeSpace = 0;
  bool SelectRightNewer = false;
  bool SettingsLoaded = false;
  bool ShowArchive = false;
  bool TimeButtons = false;
  bool ColorSpots = true;

  // Session Settings: the dialog, then the comparison of the chosen session.
  void SessionBtnClick();

  // Base folders dropped on the window: the first goes to the side under
  // `pos` (window coordinates), the second to the other side.
  void DropFolders(const QStringList& paths, QPoint pos);

 signals:
  // Posted at start-up when the Session Settings dialog is to open.
  void SessionSettingsRequested();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void FormShow();
  void FormActivate();
  void ReadSettings();
  void WriteSettings();
  void LoadSession(int index);
  void LegendBoxPaint(QPainter& p);
  void StatusbarPaint(QPainter& p);
  void TimerTimer();
  void UpdateTimeZoneButtons();
  void FormResize();

  TPairListModel* model_;
  TPairDelegate* delegate_;
  TRowPaintSettings paint_;
  std::string leftStatus_, rightStatus_;
  int statusBusy_ = 0;
  bool statusRestart_ = false;
  bool firstActivation_ = true;
  bool shown_ = false;
};

}  // namespace qv::gui
