// The folder window's list: a Qt model over the comparison's display list and
// the painter of its rows.
#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

#include "folders/core/TreeCompare.h"
#include "mainwin/core/RowStyle.h"

namespace qv::gui {

class TPairListModel : public QAbstractListModel, public IDisplayObserver {
  Q_OBJECT
 public:
  explicit TPairListModel(TTreeCompare& tree, QObject* parent = nullptr);
  ~TPairListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  TEntryCompare* Pair(int row) const;

  // IDisplayObserver
  void RowsInserted(int first, int count) override;
  void RowsRemoved(int first, int count) override;
  void RowChanged(int row) override;
  void Reset() override;
  void UpdatesSuspended(bool suspended) override;
  void WindowEnabled(bool enabled) override;

 signals:
  void SuspendChanged(bool suspended);
  void EnabledChanged(bool enabled);

 private:
  TTreeCompare& tree_;
  bool batch_ = false;
};

// What the row painter reads besides the pair.
struct TRowPaintSettings {
  TFolderColors Colors;
  TPendingLink Link;
  bool ColorSpots = true;
  bool ShowArchive = false;
};

// Width of the bar that shows a selected side's status without colour spots.
inline constexpr int kStatusMarkWidth = 2;

class TPairDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TPairDelegate(TTreeCompare& tree, const TRowPaintSettings& settings, QObject* parent = nullptr);

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Row height: the font's height plus 5 pixels.
  static int RowHeight(const QFont& font);
  // Width of the date column: a sample date's text plus 2.
  static int DateWidth(const QFontMetrics& fm);

 private:
  void DrawSide(QPainter* p, QRect r, const TEntryCompare& pair, const TEntry* entry, const char* lines,
                QColor text, QColor status, QColor background, int dateWidth, QColor pen) const;

  TTreeCompare& tree_;
  const TRowPaintSettings& settings_;
  QPixmap closed_, open_;
};

// The two folder glyphs, drawn by the program (16 x 13).
QPixmap FolderGlyph(bool open);

}  // namespace qv::gui
