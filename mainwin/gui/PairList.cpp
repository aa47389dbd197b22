#include "mainwin/gui/PairList.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include "folders/core/EntryCompare.h"
#include "platform/FileTime.h"
#include "shell/core/QVProcs.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"
#include "sides/core/ArchiveSide.h"

namespace qv::gui {

TPairListModel::TPairListModel(TTreeCompare& tree, QObject* parent)
    : QAbstractListModel(parent), tree_(tree) {
  tree_.SetDisplay(this);
}

TPairListModel::~TPairListModel() {
  if (tree_.Display.Observer() == this) tree_.SetDisplay(nullptr);
}

int TPairListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : tree_.Display.Count();
}

TEntryCompare* TPairListModel::Pair(int row) const {
  return row >= 0 && row < tree_.Display.Count() ? tree_.Display.Row(row) : nullptr;
}

QVariant TPairListModel::data(const QModelIndex& index, int role) const {
  TEntryCompare* pair = Pair(index.row());
  if (!pair || role != Qt::DisplayRole) return {};
  // Rows are painted from their pairs; the text serves keyboard search and tests.
  const TEntry* e = pair->Left ? pair->Left : pair->Right;
  return e ? FromEngine(e->Name.str()) : QVariant();
}

// The display list tells about a change after it happened; announcing both
// halves at once keeps Qt's selection and current row in step with it.
void TPairListModel::RowsInserted(int first, int count) {
  if (count <= 0 || batch_) return;
  beginInsertRows({}, first, first + count - 1);
  endInsertRows();
}

void TPairListModel::RowsRemoved(int first, int count) {
  if (count <= 0 || batch_) return;
  beginRemoveRows({}, first, first + count - 1);
  endRemoveRows();
}

void TPairListModel::RowChanged(int row) {
  if (batch_) return;
  QModelIndex i = index(row);
  emit dataChanged(i, i);
}

void TPairListModel::Reset() {
  if (batch_) return;
  beginResetModel();
  endResetModel();
}

// A batch (a copy, delete or re-read of many rows) is one reset for Qt: each
// single removal would cost the view a pass over all its rows. The window
// puts the selection back from the operation's own record of it.
void TPairListModel::UpdatesSuspended(bool suspended) {
  if (suspended) {
    emit SuspendChanged(true);
    beginResetModel();
    batch_ = true;
  } else {
    batch_ = false;
    endResetModel();
    emit SuspendChanged(false);
  }
}

void TPairListModel::WindowEnabled(bool enabled) { emit EnabledChanged(enabled); }

QPixmap FolderGlyph(bool open) {
  // Drawn at twice the size so that it stays sharp on high-density screens;
  // it lays out as 16 x 13.
  QPixmap pm(32, 26);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, false);
  QColor edge(128, 96, 0), face(255, 214, 90), front(255, 232, 150);
  p.setPen(edge);
  p.setBrush(face);
  p.drawRect(0, 2, 14, 10);  // back of the folder
  p.drawRect(1, 0, 5, 2);    // tab
  if (open) {
    QPainterPath lid;
    lid.moveTo(3, 5);
    lid.lineTo(15, 5);
    lid.lineTo(12, 12);
    lid.lineTo(0, 12);
    lid.closeSubpath();
    p.setBrush(front);
    p.drawPath(lid);
  } else {
    p.fillRect(1, 4, 13, 1, front);
  }
  return pm;
}

TPairDelegate::TPairDelegate(TTreeCompare& tree, const TRowPaintSettings& settings, QObject* parent)
    : QStyledItemDelegate(parent),
      tree_(tree),
      settings_(settings),
      closed_(FolderGlyph(false)),
      open_(FolderGlyph(true)) {}

int TPairDelegate::RowHeight(const QFont& font) { return QFontMetrics(font).height() + 5; }

int TPairDelegate::DateWidth(const QFontMetrics& fm) {
  platform::CalendarTime c;
  c.year = 1998;
  c.month = 12;
  c.day = 31;
  c.hour = 12;
  c.minute = 30;
  c.second = 30;
  int64_t t = 0;
  platform::CalendarToFileTime(c, t);
  return fm.horizontalAdvance(FromEngine(FormatFileTime(t))) + 2;
}

QSize TPairDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), RowHeight(option.font));
}

namespace {

// Every other pixel of a line whose coordinates only grow.
void DottedLine(QPainter* p, int x1, int y1, int x2, int y2) {
  int x = x1, y = y1;
  bool on = true;
  while (true) {
    if (on) p->drawPoint(x, y);
    on = !on;
    if (x >= x2 && y >= y2) break;
    if (x < x2) ++x;
    if (y < y2) ++y;
  }
}

}  // namespace

void TPairDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
  auto* model = static_cast<const TPairListModel*>(index.model());
  TEntryCompare* pair = model->Pair(index.row());
  if (!pair) return;
  p->save();
  const QRect R = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette& pal = option.palette;
  QColor background = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
  int M = R.right() / 2;
  p->fillRect(QRect(QPoint(R.left(), R.top()), QPoint(M, R.bottom())), background);
  p->fillRect(QRect(QPoint(M + 1, R.top()), QPoint(R.right(), R.bottom())), background);

  // Matching entries and folders take the list font's colour, the
  // palette's text colour when the font stores none. Status colours stay
  // readable on the list (3:1 at the least) and a selected row's names take
  // the highlight's text colour, its status then shown by the spot or a mark.
  const QColor base = pal.color(QPalette::Base);
  const QColor plain = StoredFontColor(settings_.Colors.Font, pal.color(QPalette::Text));
  auto statusOf = [&](TSide side) {
    const uint32_t c = SideStatusColor(tree_, *pair, side, settings_.Colors, settings_.Link);
    return c == settings_.Colors.Font ? plain : ToQColor(c);
  };
  const QColor leftStatus = statusOf(TSide::Left), rightStatus = statusOf(TSide::Right);
  QColor highlightText = pal.color(QPalette::HighlightedText);
  // The font's colour is the user's (or the palette's) and is kept as it is.
  auto readable = [&](const QColor& c) { return c == plain ? c : StatusColorOn(c, base); };
  QColor leftText = selected ? highlightText : readable(leftStatus);
  QColor rightText = selected ? highlightText : readable(rightStatus);

  QColor window = pal.color(QPalette::Window);
  bool light = window == pal.color(QPalette::Base) || window == QColor(Qt::white);
  p->setPen(light ? QColor(0xC0, 0xC0, 0xC0) : QColor(0x80, 0x80, 0x80));
  p->drawLine(M, R.top(), M, R.bottom());

  p->setFont(option.font);
  int D = DateWidth(QFontMetrics(option.font));
  const QColor lines = selected ? highlightText : plain;
  const QRect leftRect(QPoint(2, R.top()), QPoint(M - 1, R.bottom()));
  const QRect rightRect(QPoint(M + 2, R.top()), QPoint(R.right(), R.bottom()));
  DrawSide(p, leftRect, *pair, pair->Left, pair->LeftLines.Text().data(), leftText, leftStatus,
           background, D, lines);
  DrawSide(p, rightRect, *pair, pair->Right, pair->RightLines.Text().data(), rightText, rightStatus,
           background, D, lines);
  if (selected && !settings_.ColorSpots) {
    // Without spots a selected side that is not plain keeps its status as a
    // bar at its left end, readable on the highlight.
    auto mark = [&](const QRect& r, const TEntry* entry, const QColor& status) {
      if (!entry || status == plain) return;
      p->fillRect(QRect(r.left() - 1, R.top() + 1, kStatusMarkWidth, R.height() - 2),
                  ReadableOn(status, background));
    };
    mark(leftRect, pair->Left, leftStatus);
    mark(rightRect, pair->Right, rightStatus);
  }
  p->restore();
}

void TPairDelegate::DrawSide(QPainter* p, QRect r, const TEntryCompare& pair, const TEntry* entry,
                             const char* lines, QColor text, QColor status, QColor background,
                             int dateWidth, QColor pen) const {
  int L = r.left();
  const int T = r.top(), B = r.bottom(), Rt = r.right();
  const int C = (T + B) / 2;
  std::vector<TLineSegment> segments;
  L = TreeLineSegments(lines, RowDepth(pair), L, T, C, B, segments);
  p->setPen(pen);
  for (const auto& s : segments) DottedLine(p, s.X1, s.Y1, s.X2, s.Y2);
  if (!entry) return;

  const bool folderPair = pair.IsFolderPair();
  if (settings_.ColorSpots && !folderPair) {
    p->setBrush(status);
    p->drawRect(L + 2, C - 3, 6, 7);
  }
  p->setBrush(background);
  p->setPen(text);
  if (folderPair) {
    const QPixmap& glyph = static_cast<const TFolderCompare&>(pair).Expanded ? open_ : closed_;
    const QSize size = glyph.deviceIndependentSize().toSize();
    p->drawPixmap(L, C + size.height() / 2 - size.height(), glyph);
    L += size.width() + 2;
  } else if (settings_.ColorSpots) {
    L += 12;
  }
  const int N = Rt - L - dateWidth - 8;
  QRect nameRect(L, T, std::max(0, N), B - T + 1);
  // The name as stored: no case of its own is made up for it.
  // An archive opened as a folder says so after its name.
  QString name = FromEngine(entry->Name.str() + (IsOpenedArchive(entry) ? " [archive]" : "") +
                            AttributeText(entry->Attributes, settings_.ShowArchive));
  const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
  p->drawText(nameRect, flags | Qt::AlignLeft, name);
  if (folderPair) return;
  p->drawText(nameRect, flags | Qt::AlignRight, QString::number(entry->Size));
  QRect dateRect(L + N + 8, T, dateWidth, B - T + 1);
  p->drawText(dateRect, flags | Qt::AlignLeft, FromEngine(FormatFileTime(entry->Time)));
}

}  // namespace qv::gui
