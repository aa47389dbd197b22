/*
 * Shows a toolbar's buttons in two lists and lets the user move them by dragging or by key,
 * working on a copy, lists_, that FillLists makes when the dialog opens. A drop or a key press
 * becomes one DropItem call on lists_, after which Refill builds both list widgets anew, so that
 * rows in the widgets and in lists_ agree. The bar itself changes when ApplyBtnClick turns the bar
 * list back into pixel positions, sets them and saves them. Reset Defaults changes nothing here:
 * it closes the dialog with its own result code, and the caller does the work.
 */
#include "toolbar/gui/ToolbarConfig.h"

#include <QDragEnterEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "shell/gui/DialogFit.h"
#include "toolbar/gui/ToolbarControl.h"

namespace qv::gui {
namespace {

constexpr int kNameRole = Qt::UserRole;  // the button's name; empty for a spacer

// Each item shows its button's face (or a spacer's outline) and its hint.
class TBarItemDelegate : public QStyledItemDelegate {
 public:
  TBarItemDelegate(TToolbarControl* bar, QObject* parent) : QStyledItemDelegate(parent), bar_(bar) {}

  // The 2 extra pixels leave one above and one below the face, which paint() draws from top + 1.
  // With 22-pixel buttons and 11-pixel spacers the rows are 24 and 13 high.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TBarDesign& d = bar_->Design();
    const bool spacer = index.data(kNameRole).toString().isEmpty();
    return QSize(option.rect.width(), (spacer ? d.SpacerSize : d.ButtonHeight) + 2);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TBarDesign& d = bar_->Design();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    p->fillRect(option.rect, selected ? pal.highlight() : pal.base());
    const QString name = index.data(kNameRole).toString();
    const QRect face(option.rect.left() + 2, option.rect.top() + 1, d.ButtonWidth,
                     name.isEmpty() ? d.SpacerSize : d.ButtonHeight);
    if (name.isEmpty()) {
      p->setPen(selected ? pal.highlightedText().color() : pal.text().color());
      // The pen draws the right and bottom edges one pixel outside the rectangle, so it is shrunk
      // by one to keep the outline within the face.
      p->drawRect(face.adjusted(0, 0, -1, -1));
    } else if (auto* b = bar_->findChild<QToolButton*>(name, Qt::FindDirectChildrenOnly)) {
      // The face in its up state, whatever the button shows now.
      QStyleOptionButton o;
      // The size is the real button's, not the design's, so a button of another size keeps its own
      // proportions.
      o.rect = QRect(face.topLeft(), b->size());
      o.state = QStyle::State_Enabled | QStyle::State_Raised;
      o.palette = pal;
      b->style()->drawPrimitive(QStyle::PE_PanelButtonTool, &o, p, b);
      const QSize icon = b->iconSize();
      // Centres the icon: a 16-pixel icon on a 22-pixel button starts 3 pixels in from the left
      // and the top.
      const QRect ir(QPoint(o.rect.left() + (o.rect.width() - icon.width()) / 2,
                            o.rect.top() + (o.rect.height() - icon.height()) / 2),
                     icon);
      b->icon().paint(p, ir);
    }
    p->setPen(selected ? pal.highlightedText().color() : pal.text().color());
    // The face ends at ButtonWidth + 2, so the hint starts 4 pixels after it.
    QRect text = option.rect.adjusted(d.ButtonWidth + 6, -1, 0, -1);
    p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
  }

 private:
  TToolbarControl* bar_;
};

}  // namespace

TBarListWidget::TBarListWidget(TToolbarConfig* dialog, int which, QWidget* parent)
    : QListWidget(parent), dialog_(dialog), which_(which) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void TBarListWidget::dragEnterEvent(QDragEnterEvent* e) {
  // source() is null for a drag from another application, and qobject_cast passes the null on, so
  // such a drag is ignored.
  if (qobject_cast<TBarListWidget*>(e->source())) e->acceptProposedAction();
  else e->ignore();
}

void TBarListWidget::dragMoveEvent(QDragMoveEvent* e) {
  if (qobject_cast<TBarListWidget*>(e->source())) e->acceptProposedAction();
  else e->ignore();
}

void TBarListWidget::dropEvent(QDropEvent* e) {
  auto* source = qobject_cast<TBarListWidget*>(e->source());
  if (!source) return e->ignore();
  // A drop below the last item hits no index and counts as the row after the end, which appends.
  const QModelIndex under = indexAt(e->position().toPoint());
  const int at = under.isValid() ? under.row() : count();
  // The item moved is the source list's current row; the drag's MIME data is not read, as the base
  // class's dropEvent is not called.
  dialog_->Drop(source->Which(), which_, at);
  // The lists are filled again from the dialog's own; Qt must remove nothing.
  e->setDropAction(Qt::CopyAction);
  e->accept();
}

TToolbarConfig::TToolbarConfig(TToolbarControl* target, QWidget* parent)
    : QDialog(parent), target_(target) {
  setObjectName(QStringLiteral("ToolbarConfig"));
  setWindowTitle(QStringLiteral("Toolbar Properties"));
  auto* column = new QVBoxLayout(this);
  auto* lists = new QGridLayout;
  lists->addWidget(new QLabel(QStringLiteral("Currently On Toolbar:"), this), 0, 0);
  lists->addWidget(new QLabel(QStringLiteral("Not Visible, Available:"), this), 0, 1);
  ListBox1 = new TBarListWidget(this, kOnBar, this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox2 = new TBarListWidget(this, kAvailable, this);
  ListBox2->setObjectName(QStringLiteral("ListBox2"));
  for (TBarListWidget* l : {ListBox1, ListBox2}) {
    // setItemDelegate takes no ownership, so the list is made the delegate's parent to have it
    // deleted.
    l->setItemDelegate(new TBarItemDelegate(target, l));
    l->setMinimumSize(220, 260);
  }
  lists->addWidget(ListBox1, 1, 0);
  lists->addWidget(ListBox2, 1, 1);
  column->addLayout(lists, 1);
  auto* keys = new QLabel(
      QStringLiteral("Drag buttons between the lists, or use the keys: Insert puts the available "
                     "button on the toolbar, Delete takes a button off, Ctrl+Up and Ctrl+Down move it."),
      this);
  keys->setObjectName(QStringLiteral("KeysHint"));
  keys->setWordWrap(true);
  column->addWidget(keys);
  ListBox1->setToolTip(QStringLiteral("Delete takes the button off; Ctrl+Up and Ctrl+Down move it"));
  ListBox2->setToolTip(QStringLiteral("Insert puts the button on the toolbar"));
  // The focused list gets the keys first and would use Ctrl+Up and Ctrl+Down for its own
  // navigation, so the dialog has to see them before it does.
  for (TBarListWidget* l : {ListBox1, ListBox2}) l->installEventFilter(this);

  auto* group = new QGroupBox(QStringLiteral("Toolbar &Position:"), this);
  group->setObjectName(QStringLiteral("AlignmentChoice"));
  auto* radios = new QGridLayout(group);
  const char* const sides[] = {"Top", "Bottom", "Left", "Right"};
  for (int i = 0; i < 4; ++i) {
    // Button i stands for alignment i + 1, which ApplyBtnClick relies on when it reads the choice
    // back; the order of the names is therefore tied to the kAlign values.
    AlignmentChoice[i] = new QRadioButton(QString::fromLatin1(sides[i]), group);
    radios->addWidget(AlignmentChoice[i], i / 2, i % 2);
  }
  const int align = target->Align();
  // Alignment 3 checks index 2, Left. A value outside 1 to 4 checks Top, so the index stays within
  // the array.
  AlignmentChoice[(align >= 1 && align <= 4 ? align : 1) - 1]->setChecked(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(group, 1);
  DefaultBtn = new QPushButton(QStringLiteral("&Reset Defaults"), this);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  ApplyBtn = new QPushButton(QStringLiteral("&Apply"), this);
  OKBtn->setDefault(true);
  auto* side = new QGridLayout;
  side->addWidget(DefaultBtn, 0, 0, 1, 2);
  side->addWidget(OKBtn, 1, 0);
  side->addWidget(CancelBtn, 1, 1);
  side->addWidget(ApplyBtn, 2, 1);
  buttons->addLayout(side);
  column->addLayout(buttons);

  // The code 2 differs from QDialog's Rejected (0) and Accepted (1), so the caller can tell a
  // reset from OK and Cancel.
  connect(DefaultBtn, &QPushButton::clicked, this, [this] { done(kResetResult); });
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    ApplyBtnClick();
    accept();
  });
  // Cancel drops the moves made since the last Apply; what Apply has set and saved stays.
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });

  // Gaps between the buttons become spacer items: a gap of 22 pixels with a spacer size of 11
  // gives two.
  FillLists(target->Layout(), align, target->Design().SpacerSize, lists_);
  Refill(-1, -1);
  FitCaption(this);
}

// Clearing the widgets loses their current items, so the caller names the one to select, or passes
// -1 and restores the rows itself.
void TToolbarConfig::Refill(int selectList, int selectRow) {
  TBarListWidget* widgets[2] = {ListBox1, ListBox2};
  for (int w = 0; w < 2; ++w) {
    widgets[w]->clear();
    for (const TBarItem& item : lists_[w]) {
      const QString name = QString::fromStdString(item.Name);
      QString text = QStringLiteral("spacer");
      if (!item.IsSpacer())
        if (auto* b = target_->findChild<QToolButton*>(name, Qt::FindDirectChildrenOnly))
          text = b->toolTip();
      auto* i = new QListWidgetItem(text, widgets[w]);
      // The delegate tells a spacer from a button by this name, not by the text.
      i->setData(kNameRole, name);
    }
  }
  if (selectList >= 0 && selectRow >= 0) widgets[selectList]->setCurrentRow(selectRow);
}

bool TToolbarConfig::Drop(int from, int to, int at) {
  TBarListWidget* source = from == kOnBar ? ListBox1 : ListBox2;
  // A result of -2 means refused, and the widgets are left as they are. Another negative result
  // still refills them but selects nothing.
  const int selected = DropItem(lists_, from, source->currentRow(), to, at);
  if (selected == -2) return false;
  Refill(to, selected);
  return true;
}

bool TToolbarConfig::eventFilter(QObject* o, QEvent* e) {
  auto* list = qobject_cast<TBarListWidget*>(o);
  if (list && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
    const auto* k = static_cast<QKeyEvent*>(e);
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    const bool ours =
        (list == ListBox2 && k->key() == Qt::Key_Insert) ||
        (list == ListBox1 &&
         (k->key() == Qt::Key_Delete || (ctrl && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down))));
    if (ours) {
      // Qt sends ShortcutOverride before the key press. Accepting it claims the key from the
      // window's shortcuts; the move waits for the KeyPress, or one stroke would move the item
      // twice.
      if (e->type() == QEvent::KeyPress) MoveByKey(list, k->key(), ctrl);
      e->accept();
      // The key is swallowed even when MoveByKey refuses, so Ctrl+Up on the first row does not
      // fall through to the list.
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

bool TToolbarConfig::MoveByKey(TBarListWidget* list, int key, bool ctrl) {
  const int row = list->currentRow();
  if (row < 0) return false;
  // Read before Refill clears the lists, since it decides both where an Insert goes and what is
  // current afterwards.
  const int barRow = ListBox1->currentRow();
  int to = kOnBar, at = 0;
  if (list == ListBox2) {
    at = barRow < 0 ? ListBox1->count() : barRow;
  } else if (key == Qt::Key_Delete) {
    to = kAvailable;
    at = ListBox2->count();
  } else if (ctrl && key == Qt::Key_Up) {
    if (row == 0) return false;
    at = row - 1;
  } else {
    if (row + 1 >= ListBox1->count()) return false;
    // Within the bar, `at` is the row the item ends on: moving row 1 down passes 2.
    at = row + 1;
  }
  const int from = list->Which();
  const int selected = DropItem(lists_, from, row, to, at);
  if (selected == -2) return false;
  // Both lists lose their current rows here. The branches below set them so that the same key can
  // be pressed again at once.
  Refill(-1, -1);
  if (from == to) {
    ListBox1->setCurrentRow(selected);
  } else if (from == kAvailable) {
    // The bar's current item stays the one after those inserted, so a run of
    // Inserts keeps its order; the available list moves on to the next item.
    ListBox1->setCurrentRow(barRow < 0 ? -1 : selected + 1);
    // A button that was inserted has left this list, so the same row now holds its successor; the
    // minimum covers taking the last one.
    ListBox2->setCurrentRow(std::min(row, ListBox2->count() - 1));
  } else {
    // The item after the removed one takes its row and becomes current. When the bar list is now
    // empty this gives -1, no current item.
    ListBox1->setCurrentRow(std::min(row, ListBox1->count() - 1));
  }
  return true;
}

void TToolbarConfig::ApplyBtnClick() {
  int align = kAlignTop;
  for (int i = 0; i < 4; ++i)
    if (AlignmentChoice[i]->isChecked()) align = i + 1;
  // Starts from the bar's present buttons, as the list items bring no widths or heights of their
  // own.
  std::vector<TBarButton> layout = target_->Layout();
  // Positions add up along the list: spacer, button, spacer, button with sizes 11 and 22 puts the
  // buttons at 11 and 44.
  LayoutFromList(lists_[kOnBar], align, target_->Design().SpacerSize, layout);
  target_->SetLayout(layout, align);
  // Must follow SetLayout, because SaveLayout reads the positions back from the buttons.
  target_->SaveLayout();
}

}  // namespace qv::gui
