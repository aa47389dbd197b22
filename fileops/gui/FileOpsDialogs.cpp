#include "fileops/gui/FileOpsDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

#include "fileops/core/FileOps.h"
#include "shell/gui/DialogFit.h"
#include "shell/gui/QtPrompt.h"
#include "toolbar/gui/ButtonGlyphs.h"

namespace qv::gui {

namespace {

// The size comes from the style's message-box metric, so the icon matches the platform's own
// boxes. Top alignment keeps it beside the first line of text when the text column is taller.
QLabel* IconLabel(QWidget* parent, QStyle::StandardPixmap which) {
  auto* icon = new QLabel(parent);
  icon->setObjectName(QStringLiteral("Image"));
  const int size = parent->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, parent);
  icon->setPixmap(SharpPixmap(MessageIcon(which), size, parent));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  return icon;
}

// Equal stretches on both ends take up the spare width, which is what centres the buttons.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* b : buttons) row->addWidget(b);
  row->addStretch(1);
  return row;
}

// The message-box arrangement: the icon left of the texts, the buttons
// centred under them.
void Arrange(QDialog* d, QLayout* texts, QStyle::StandardPixmap icon,
             std::initializer_list<QPushButton*> buttons) {
  auto* body = new QHBoxLayout;
  body->addWidget(IconLabel(d, icon));
  body->addLayout(texts, 1);
  // Constructing the layout on the dialog installs it, and a widget holds one layout at a time, so
  // this runs once per dialog. The texts and buttons must exist by now, and the window title is
  // set before the call because the caption is fitted at the end.
  auto* top = new QVBoxLayout(d);
  top->addLayout(body);
  top->addSpacing(6);
  top->addLayout(ButtonRow(buttons));
  FitCaption(d);
}

// Long enough for a typical path before it is shortened.
constexpr int kPathWidth = 380;

}  // namespace

// The ignored horizontal policy lets the layout size the label without regard to the length of the
// path. Plain text keeps a name that contains markup characters from being rendered as rich text.
TPathLabel::TPathLabel(const QString& path, QWidget* parent) : QLabel(path, parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setTextFormat(Qt::PlainText);
}

// Shortens only what is painted; text() still returns the full path. The middle is dropped so that
// the start of the path and the file name stay readable. Margins count against the room: a label
// 380 wide with a left margin of 12 has 368 inside, and 366 is used for the text.
QString TPathLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width() - 2);
}

// QLabel's own hint would ask for the width of the whole path and force the dialog that wide. Ten
// average characters replace it, while the height stays QLabel's. An explicit setMinimumWidth
// overrides this hint.
QSize TPathLabel::minimumSizeHint() const {
  return {fontMetrics().averageCharWidth() * 10, QLabel::minimumSizeHint().height()};
}

// Replaces QLabel's painting entirely, so label features not handled here, such as the indent or a
// frame, have no effect. The single-line flag keeps a line break in a file name from starting a
// second row.
void TPathLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(foregroundRole()));
  p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, ShownText());
}

TVXLogo::TVXLogo(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void TVXLogo::SetGlyph(const QImage& glyph) {
  glyph_ = glyph;
  update();
}

QSize TVXLogo::sizeHint() const { return {100, 75}; }

// Returns a recoloured copy and leaves glyph_ untouched; a null glyph gives a null image. The
// bottom-left pixel is the transparency key, and the comparison includes alpha. The key is tested
// first: if that corner is opaque white, white pixels turn transparent and are not mapped to the
// palette's light colour. With another key and Translate3D on, opaque 0xFFFFFF becomes Light and
// opaque 0x808080 becomes Dark.
QImage TVXLogo::Prepared() const {
  if (glyph_.isNull()) return {};
  // The loop below treats a scan line as an array of 32-bit QRgb values, which holds only for a
  // 32-bit format such as this one.
  QImage img = glyph_.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = img.pixel(0, img.height() - 1);
  const QRgb light = palette().color(QPalette::Light).rgba();
  const QRgb shadow = palette().color(QPalette::Dark).rgba();
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      QRgb& px = line[x];
      if (px == key) {
        px = qRgba(0, 0, 0, 0);
      } else if (Translate3D && qAlpha(px) == 255) {
        if ((px & 0xFFFFFF) == 0xFFFFFF) px = light;
        else if ((px & 0xFFFFFF) == 0x808080) px = shadow;
      }
    }
  }
  img.setDevicePixelRatio(glyph_.devicePixelRatio());
  return img;
}

// Prepares the image on every paint, so a changed palette shows at the next repaint. The image is
// stretched to the widget's rectangle without keeping its proportions.
void TVXLogo::paintEvent(QPaintEvent*) {
  QImage img = Prepared();
  if (img.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(rect(), img);
}

void TVXLogo::mousePressEvent(QMouseEvent* e) {
  // Taken here, so the panel under the glyph does not see the press again.
  e->accept();
  emit MouseDown(e->button(), e->modifiers());
}

// Resetting the answer first keeps a reused dialog from returning the previous one.
Answer TAnswerDialog::Execute() {
  answer_ = Answer::Cancel;
  exec();
  return answer_;
}

// Every button, No and Cancel included, closes through accept(), so the dialog's result code does
// not tell the answers apart; answer_ does. It is set before accept() because that call ends the
// modal loop. The button is only created here and still has to be placed in a layout.
QPushButton* TAnswerDialog::AddAnswer(const QString& caption, Answer answer, const QString& name) {
  auto* b = new QPushButton(caption, this);
  b->setObjectName(name);
  connect(b, &QPushButton::clicked, this, [this, answer] {
    answer_ = answer;
    accept();
  });
  return b;
}

// Escape and the window's close button arrive here rather than at a button, and they count as
// Cancel.
void TAnswerDialog::reject() {
  answer_ = Answer::Cancel;
  QDialog::reject();
}

// The dates arrive as finished texts and are not compared here. The wording states that the source
// is older, so the caller must have established that before showing the dialog.
TCopyWarning::TCopyWarning(const QString& target, const QString& targetDate, const QString& source,
                           const QString& sourceDate, QWidget* parent)
    : TAnswerDialog(parent) {
  setWindowTitle(QStringLiteral("Confirm Copy Operation"));
  TargetLabel = new TPathLabel(target, this);
  TargetLabel->setObjectName(QStringLiteral("TargetLabel"));
  TargetFileDate = new QLabel(targetDate, this);
  TargetFileDate->setObjectName(QStringLiteral("TargetFileDate"));
  SourceLabel = new TPathLabel(source, this);
  SourceLabel->setObjectName(QStringLiteral("SourceLabel"));
  SourceFileDate = new QLabel(sourceDate, this);
  SourceFileDate->setObjectName(QStringLiteral("SourceFileDate"));
  // One minimum is enough: both path labels share a column, and the source label takes whatever
  // width the column has.
  TargetLabel->setMinimumWidth(kPathWidth);

  QPushButton* yes = AddAnswer(QStringLiteral("&Yes"), Answer::Yes, QStringLiteral("YesBtn"));
  QPushButton* yesAll =
      AddAnswer(QStringLiteral("Yes to &All"), Answer::All, QStringLiteral("YesToAllBtn"));
  QPushButton* no = AddAnswer(QStringLiteral("&No"), Answer::No, QStringLiteral("NoBtn"));
  QPushButton* noAll =
      AddAnswer(QStringLiteral("N&o to All"), Answer::NoToAll, QStringLiteral("NoToAllBtn"));
  QPushButton* cancel = AddAnswer(QStringLiteral("Cancel"), Answer::Cancel, QStringLiteral("CancelBtn"));

  auto* texts = new QVBoxLayout;
  texts->addWidget(new QLabel(QStringLiteral("Are you sure you want to replace:"), this));
  texts->addWidget(TargetLabel);
  texts->addWidget(TargetFileDate);
  texts->addSpacing(8);
  texts->addWidget(new QLabel(QStringLiteral("with the OLDER version:"), this));
  texts->addWidget(SourceLabel);
  texts->addWidget(SourceFileDate);
  // The path labels are indented by margins because their own painting looks at the contents
  // rectangle and ignores setIndent. The date labels are ordinary QLabels, so the indent works for
  // them.
  TargetLabel->setContentsMargins(12, 0, 0, 0);
  SourceLabel->setContentsMargins(12, 0, 0, 0);
  TargetFileDate->setIndent(12);
  SourceFileDate->setIndent(12);
  Arrange(this, texts, QStyle::SP_MessageBoxWarning, {yes, yesAll, no, noAll, cancel});
  // Enter on the opened dialog must not replace a newer file.
  no->setDefault(true);
  // Push buttons in a dialog are auto-default, so Enter follows the focused one; focus and default
  // therefore have to be on the same button.
  no->setFocus();
}

// Caption and message come from the caller, so the same dialog serves different warnings. It
// offers no "No to All".
TDeleteWarning::TDeleteWarning(const QString& caption, const QString& path, const QString& message,
                               QWidget* parent)
    : TAnswerDialog(parent) {
  setWindowTitle(caption);
  FileSpecLabel = new TPathLabel(path, this);
  FileSpecLabel->setObjectName(QStringLiteral("FileSpecLabel"));
  FileSpecLabel->setMinimumWidth(kPathWidth);
  Msg = new QLabel(message, this);
  Msg->setObjectName(QStringLiteral("Msg"));
  QPushButton* yes = AddAnswer(QStringLiteral("&Yes"), Answer::Yes, QStringLiteral("YesBtn"));
  QPushButton* yesAll =
      AddAnswer(QStringLiteral("Yes to &All"), Answer::All, QStringLiteral("YesToAllBtn"));
  QPushButton* no = AddAnswer(QStringLiteral("&No"), Answer::No, QStringLiteral("NoBtn"));
  QPushButton* cancel = AddAnswer(QStringLiteral("Cancel"), Answer::Cancel, QStringLiteral("CancelBtn"));

  auto* texts = new QVBoxLayout;
  texts->addWidget(FileSpecLabel);
  texts->addWidget(Msg);
  // Takes up spare height, so the texts stay at the top beside the icon.
  texts->addStretch(1);
  Arrange(this, texts, QStyle::SP_MessageBoxWarning, {yes, yesAll, no, cancel});
  no->setDefault(true);
  no->setFocus();
}

TDeleteConfirm::TDeleteConfirm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Confirm File Deletion"));
  Prompt = new QLabel(this);
  Prompt->setObjectName(QStringLiteral("Prompt"));
  DeleteLeft = new QCheckBox(QStringLiteral("on &LEFT side"), this);
  DeleteLeft->setObjectName(QStringLiteral("DeleteLeft"));
  DeleteRight = new QCheckBox(QStringLiteral("on &RIGHT side"), this);
  DeleteRight->setObjectName(QStringLiteral("DeleteRight"));
  LeftItems = new QLabel(this);
  LeftItems->setObjectName(QStringLiteral("LeftItems"));
  RightItems = new QLabel(this);
  RightItems->setObjectName(QStringLiteral("RightItems"));
  YesBtn = new QPushButton(QStringLiteral("&Yes"), this);
  YesBtn->setObjectName(QStringLiteral("YesBtn"));
  NoBtn = new QPushButton(QStringLiteral("&No"), this);
  NoBtn->setObjectName(QStringLiteral("NoBtn"));
  YesBtn->setDefault(true);
  connect(YesBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(NoBtn, &QPushButton::clicked, this, &QDialog::reject);
  // UpdateState uses the glyphs, which are created further down, so neither box may be toggled
  // between here and the end of the panel setup.
  connect(DeleteLeft, &QCheckBox::toggled, this, &TDeleteConfirm::UpdateState);
  connect(DeleteRight, &QCheckBox::toggled, this, &TDeleteConfirm::UpdateState);

  // The picture: the folder window's two halves, each marked while its side
  // is chosen.
  auto makePanel = [this](const QString& name, const QString& glyphName, TVXLogo*& glyph,
                          QCheckBox* box) {
    auto* panel = new QFrame(this);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    panel->setBackgroundRole(QPalette::Base);
    panel->setAutoFillBackground(true);
    // The fixed size keeps the panel in place when its glyph is hidden.
    panel->setFixedSize(56, 48);
    glyph = new TVXLogo(panel);
    glyph->setObjectName(glyphName);
    glyph->Translate3D = false;
    glyph->setFixedSize(32, 32);
    auto* l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(glyph, 0, Qt::AlignCenter);
    // Presses on the bare panel come through the event filter, and presses on the glyph through
    // its signal. Both are needed: a hidden glyph receives no clicks, so the panel itself must be
    // able to switch its side back on.
    panel->installEventFilter(this);
    connect(glyph, &TVXLogo::MouseDown, this,
            [this, box](Qt::MouseButton b, Qt::KeyboardModifiers m) { PanelMouseDown(box, b, m); });
    return panel;
  };
  LeftPanel = makePanel(QStringLiteral("LeftPanel"), QStringLiteral("DeleteLeftGlyph"), DeleteLeftGlyph,
                        DeleteLeft);
  RightPanel = makePanel(QStringLiteral("RightPanel"), QStringLiteral("DeleteRightGlyph"),
                         DeleteRightGlyph, DeleteRight);

  auto* sides = new QGridLayout;
  sides->addWidget(DeleteLeft, 0, 0);
  sides->addWidget(LeftItems, 0, 1);
  sides->addWidget(DeleteRight, 1, 0);
  sides->addWidget(RightItems, 1, 1);
  sides->setColumnMinimumWidth(1, 70);
  auto* picture = new QHBoxLayout;
  picture->setSpacing(0);
  picture->addWidget(LeftPanel);
  picture->addWidget(RightPanel);
  auto* choice = new QHBoxLayout;
  choice->addLayout(sides);
  choice->addSpacing(12);
  choice->addLayout(picture);
  auto* texts = new QVBoxLayout;
  texts->addWidget(Prompt);
  texts->addSpacing(6);
  texts->addLayout(choice);
  Arrange(this, texts, QStyle::SP_MessageBoxQuestion, {YesBtn, NoBtn});
  // Wide enough for the longer prompt, so the dialog does not jump.
  Prompt->setMinimumWidth(Prompt->fontMetrics().horizontalAdvance(
                              QStringLiteral("Are you sure you want to delete these 99999 items?")) +
                          4);
}

// The two flags are both input and output. They are written back even when the answer is No, so
// the caller must look at the answer before acting on them. The counts are stored first because
// UpdateState reads them.
Answer TDeleteConfirm::Execute(int leftCount, int rightCount, bool& deleteLeft, bool& deleteRight) {
  leftCount_ = leftCount;
  rightCount_ = rightCount;
  {
    // With signals blocked, UpdateState does not run while only one box has its new value. The
    // explicit call below is needed in any case, since setting a box to the value it already has
    // emits nothing.
    const QSignalBlocker l(DeleteLeft), r(DeleteRight);
    DeleteLeft->setChecked(deleteLeft);
    DeleteRight->setChecked(deleteRight);
  }
  LeftItems->setText(QString::number(leftCount) + QStringLiteral(" item(s)"));
  RightItems->setText(QString::number(rightCount) + QStringLiteral(" item(s)"));
  UpdateState();
  const bool yes = exec() == QDialog::Accepted;
  deleteLeft = DeleteLeft->isChecked();
  deleteRight = DeleteRight->isChecked();
  return yes ? Answer::Yes : Answer::No;
}

void TDeleteConfirm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The glyph follows the screen's density.
  const QImage glyph =
      ButtonGlyph(QStringLiteral("DeleteBtn")).pixmap(QSize(32, 32), devicePixelRatioF()).toImage();
  DeleteLeftGlyph->SetGlyph(glyph);
  DeleteRightGlyph->SetGlyph(glyph);
  // A disabled button cannot take focus. Execute has already run UpdateState by the time the
  // dialog is shown, so the enabled state is current.
  if (YesBtn->isEnabled()) YesBtn->setFocus();
}

// Builds a fresh state from the counts and then overwrites its pre-checked sides with what the
// boxes really say. Prompt text and Yes button follow from that state, so the rules for them stay
// in the core code.
void TDeleteConfirm::UpdateState() {
  TDeleteConfirmState state(leftCount_, rightCount_);
  state.DeleteLeft = DeleteLeft->isChecked();
  state.DeleteRight = DeleteRight->isChecked();
  Prompt->setText(FromEngine(state.PromptText()));
  DeleteLeftGlyph->setVisible(state.DeleteLeft);
  DeleteRightGlyph->setVisible(state.DeleteRight);
  YesBtn->setEnabled(state.YesEnabled());
}

// Only a left press without Shift, Ctrl or Alt counts. Toggling the box emits toggled, which
// brings UpdateState in, so nothing else needs refreshing here.
void TDeleteConfirm::PanelMouseDown(QCheckBox* box, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  if (button == Qt::LeftButton && !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
    box->toggle();
}

bool TDeleteConfirm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && (watched == LeftPanel || watched == RightPanel)) {
    auto* me = static_cast<QMouseEvent*>(event);
    PanelMouseDown(watched == LeftPanel ? DeleteLeft : DeleteRight, me->button(), me->modifiers());
    // Any press on a panel is consumed, including a right or modified click that toggled nothing.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Both fields start with the old name. OK accepts whatever the new-name field holds, even empty or
// unchanged text, so judging the name is left to the code that opens the dialog. The old name sits
// in a read-only edit field, where a long name can still be scrolled and copied.
TRenameDlg::TRenameDlg(const QString& oldName, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Rename File"));
  OldName = new QLineEdit(oldName, this);
  OldName->setObjectName(QStringLiteral("OldName"));
  OldName->setReadOnly(true);
  NewName = new QLineEdit(oldName, this);
  NewName->setObjectName(QStringLiteral("NewName"));
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Old Name:"), this), 0, 0);
  grid->addWidget(OldName, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("New Name:"), this), 1, 0);
  grid->addWidget(NewName, 1, 1);
  grid->setColumnMinimumWidth(1, 280);
  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addSpacing(6);
  top->addLayout(ButtonRow({OKBtn, CancelBtn}));
  FitCaption(this);
}

// Focus and selection are set at each showing, so typing replaces the whole proposed name,
// extension included.
void TRenameDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  NewName->setFocus();
  NewName->selectAll();
}

namespace {

// Opened over the active window; the deletion confirmation is made once and
// reused, each use setting its counts anew.
class TFileOpsDialogs : public IFileOpsDialogs {
 public:
  Answer CopyWarning(const QString& target, const QString& targetDate, const QString& source,
                     const QString& sourceDate) override {
    TCopyWarning dlg(target, targetDate, source, sourceDate, QApplication::activeWindow());
    return dlg.Execute();
  }
  Answer DeleteConfirm(int leftCount, int rightCount, bool& deleteLeft, bool& deleteRight) override {
    if (!deleteConfirm_) deleteConfirm_ = std::make_unique<TDeleteConfirm>();
    return deleteConfirm_->Execute(leftCount, rightCount, deleteLeft, deleteRight);
  }
  Answer DeleteWarning(const QString& caption, const QString& path, const QString& message) override {
    TDeleteWarning dlg(caption, path, message, QApplication::activeWindow());
    return dlg.Execute();
  }
  bool Rename(const QString& oldName, QString& newName) override {
    TRenameDlg dlg(oldName, QApplication::activeWindow());
    if (dlg.exec() != QDialog::Accepted) return false;
    newName = dlg.NewName->text();
    return true;
  }

 private:
  std::unique_ptr<TDeleteConfirm> deleteConfirm_;
};

}  // namespace

void InstallFileOpsDialogs() {
  SetFileOpsDialogs([] { return std::make_unique<TFileOpsDialogs>(); });
}

}  // namespace qv::gui
