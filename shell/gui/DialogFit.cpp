#include "shell/gui/DialogFit.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QWidget>
#include <algorithm>

namespace qv::gui {

namespace {

// Watches one dialog and widens it when its caption or contents change.
class TCaptionFit : public QObject {
 public:
  explicit TCaptionFit(QWidget* dialog) : QObject(dialog), dialog_(dialog) {
    setObjectName(QStringLiteral("qv_caption_fit"));
    fixed_ = dialog->minimumWidth() == dialog->maximumWidth();
    ownWidth_ = fixed_ ? dialog->maximumWidth() : dialog->minimumWidth();
    dialog->installEventFilter(this);
    Apply();
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == dialog_) switch (e->type()) {
        case QEvent::WindowTitleChange:
        case QEvent::Show:
        case QEvent::LayoutRequest: Apply(); break;
        default: break;
      }
    return false;
  }

 private:
  void Apply() {
    if (busy_) return;
    busy_ = true;
    const int need = CaptionWidth(dialog_->windowTitle());
    if (auto* box = qobject_cast<QMessageBox*>(dialog_)) {
      // A message box sets its own fixed size from its layout whenever it is
      // shown or changed, so the caption's width goes into that layout.
      auto* grid = qobject_cast<QGridLayout*>(box->layout());
      if (grid != grid_) {
        // Setting some texts builds a new layout, and the old one took the
        // spacer with it.
        grid_ = grid;
        spacer_ = nullptr;
      }
      if (grid) {
        const QMargins m = grid->contentsMargins();
        const int inner = std::max(0, need - m.left() - m.right());
        if (!spacer_) {
          spacer_ = new QSpacerItem(inner, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
          grid->addItem(spacer_, grid->rowCount(), 0, 1, grid->columnCount());
        } else if (spacer_->sizeHint().width() != inner) {
          spacer_->changeSize(inner, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
          grid->invalidate();
        }
      }
    } else if (fixed_) {
      const int w = std::max(ownWidth_, need);
      if (dialog_->minimumWidth() != w || dialog_->maximumWidth() != w) dialog_->setFixedWidth(w);
    } else {
      // An explicit minimum stops the layout from raising it, so the
      // contents' own minimum is kept in it as well.
      int w = std::max(ownWidth_, need);
      if (QLayout* l = dialog_->layout()) w = std::max(w, l->totalMinimumSize().width());
      if (dialog_->minimumWidth() != w) dialog_->setMinimumWidth(w);
    }
    busy_ = false;
  }

  QWidget* dialog_;
  bool fixed_ = false;
  int ownWidth_ = 0;
  bool busy_ = false;
  QPointer<QGridLayout> grid_;
  QSpacerItem* spacer_ = nullptr;  // owned by grid_
};

// Moves one dialog to the middle of its screen when it is shown, after the
// dialog's own placement over its parent.
class TScreenCentre : public QObject {
 public:
  explicit TScreenCentre(QWidget* dialog) : QObject(dialog), dialog_(dialog) {
    setObjectName(QStringLiteral("qv_screen_centre"));
    dialog->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == dialog_ && e->type() == QEvent::Show) {
      if (QScreen* screen = dialog_->screen()) {
        QRect frame = dialog_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog_->move(frame.topLeft());
      }
    }
    return false;
  }

 private:
  QWidget* dialog_;
};

}  // namespace

void CentreOnScreen(QWidget* dialog) {
  if (!dialog ||
      dialog->findChild<QObject*>(QStringLiteral("qv_screen_centre"), Qt::FindDirectChildrenOnly))
    return;
  new TScreenCentre(dialog);
}

int CaptionWidth(const QString& caption) {
  if (caption.isEmpty()) return 0;
  // Window managers draw the caption in the theme's title font, most of them
  // bold; the bold face is the safe guess.
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  const QFontMetrics fm(font);
  // The frame's icon and three buttons are about as wide as the bar is high,
  // with a bar's height of margins in all.
  const int bar =
      std::max(QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight), fm.height() + 8);
  return fm.horizontalAdvance(caption) + 5 * bar;
}

void FitCaption(QWidget* dialog) {
  if (!dialog ||
      dialog->findChild<QObject*>(QStringLiteral("qv_caption_fit"), Qt::FindDirectChildrenOnly))
    return;
  new TCaptionFit(dialog);
}

QPixmap SharpPixmap(const QIcon& icon, int size, const QWidget* w) {
  const qreal dpr = w ? w->devicePixelRatioF() : qApp->devicePixelRatio();
  return icon.pixmap(QSize(size, size), dpr);
}

QIcon MessageIcon(QStyle::StandardPixmap which) {
  const char* name = nullptr;
  switch (which) {
    case QStyle::SP_MessageBoxWarning: name = "Warning"; break;
    case QStyle::SP_MessageBoxCritical: name = "Error"; break;
    case QStyle::SP_MessageBoxQuestion: name = "Question"; break;
    case QStyle::SP_MessageBoxInformation: name = "Information"; break;
    default: return QIcon();
  }
  return QIcon(QStringLiteral(":/messages/") + QLatin1String(name) + QStringLiteral(".svg"));
}

}  // namespace qv::gui
