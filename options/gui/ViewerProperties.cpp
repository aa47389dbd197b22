/*
 * Fills a two-page dialog from the viewer's settings and hands a changed copy back on OK or Apply.
 * Pending choices live in the controls, except the missing-text colour and the two report fonts,
 * which are members; the pending display font is the sample list's own font. Control changes run
 * UpdateControls, which repaints the sample: its delegate calls back into SwatchDrawItem, which
 * reads the controls as they stand. The constructor builds the widgets first and calls FormShow
 * last, because filling the controls fires signals whose handlers need them.
 */
#include "options/gui/ViewerProperties.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdint>

#include "help/gui/Help.h"
#include "options/gui/FontChoice.h"
#include "rules/gui/RulesProperties.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/gui/ColorCombo.h"
#include "shell/gui/DialogFit.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/PageKeys.h"

namespace qv::gui {

namespace {

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  // A push button in a QDialog is auto-default unless told otherwise, and would take Enter from OK
  // while it has the focus.
  b->setAutoDefault(false);
  return b;
}

// Returns the widget with its own type, so a construction can be named inside an assignment.
template <class T>
T* Named(T* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

// The sample's rows: the left part, a tab, the right part.
QString SwatchText(int row) {
  // Rows 1 and 2 start with the tab, so their left part comes out empty: that is the half shown as
  // missing text.
  switch (row) {
    case 0: return QStringLiteral("Sample Viewer Display\tSample Viewer Display");
    case 1: return QStringLiteral("\tThis block of text");
    case 2: return QStringLiteral("\tis missing on left.");
    default:
      return QString::fromLatin1(TViewerProperties::kSimilarLeft) + QLatin1Char('\t') +
             QString::fromLatin1(TViewerProperties::kSimilarRight);
  }
}

// Passes painting back to the dialog, which holds the colours and options. The item's text is not
// read; SwatchDrawItem gets it again from the row number.
class TSwatchDelegate : public QStyledItemDelegate {
 public:
  TSwatchDelegate(TViewerProperties& dialog, QObject* parent)
      : QStyledItemDelegate(parent), dialog_(dialog) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    dialog_.SwatchDrawItem(*p, option.rect, index.row(), option.state & QStyle::State_Selected);
  }
  // The height must agree with the one FitRows multiplies by four, or the list's fixed height
  // would no longer fit its rows.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The rows span the list; only their height comes from here.
    return {1, QFontMetrics(dialog_.Swatch->font()).height() + 4};
  }

 private:
  TViewerProperties& dialog_;
};

}  // namespace

// Alike in their first two letters but for case, and in their last three.
const char* const TViewerProperties::kSimilarLeft = "Nearly the same";
const char* const TViewerProperties::kSimilarRight = "NEarly all same";

// The delegate reaches the list through the dialog's Swatch pointer, which is assigned after this
// constructor returns, so nothing here may force a layout or a paint.
TSwatchList::TSwatchList(TViewerProperties& dialog, QWidget* parent)
    : QListWidget(parent), dialog_(dialog) {
  setObjectName(QStringLiteral("Swatch"));
  setUniformItemSizes(true);
  setItemDelegate(new TSwatchDelegate(dialog, this));
  // No scroll bars are needed, as FitRows makes the list just as high as its four rows.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (int row = 0; row < 4; ++row) addItem(SwatchText(row));
  setMinimumWidth(360);
}

void TSwatchList::FitRows() {
  // Row heights are asked for again here, so they follow a font set just before the call.
  doItemsLayout();
  // With a font 16 pixels high and a frame of 1 this gives 4 * (16 + 4) + 2 = 82.
  setFixedHeight(4 * (QFontMetrics(font()).height() + 4) + 2 * frameWidth());
  viewport()->update();
}

// The dialog keeps a reference to the viewer, which must outlive it. Without a parent it is placed
// over the window the viewer names.
TViewerProperties::TViewerProperties(IViewerOptionsWindow& viewer, QWidget* parent)
    : QDialog(parent ? parent : viewer.OptionsOwner()), viewer_(viewer) {
  setObjectName(QStringLiteral("ViewerProperties"));
  setWindowTitle(QStringLiteral("Viewer Options"));
  Pages = new QTabWidget(this);

  // Appearance
  auto* looks = new QWidget;
  {
    auto* scheme = new QGroupBox(QStringLiteral("Color Scheme"), looks);
    auto* form = new QFormLayout;
    const char* const captions[] = {"&Matching Text:", "&Similar Text:", "&Different Text:"};
    // Addresses of the members, so that the loop can assign ComboBox5 to ComboBox7 while it
    // creates them.
    TColorCombo** combos[] = {&ComboBox5, &ComboBox6, &ComboBox7};
    for (int i = 0; i < 3; ++i) {
      auto* c = new TColorCombo(scheme);
      c->setObjectName(QStringLiteral("ComboBox%1").arg(i + 5));
      *combos[i] = c;
      auto* label = new QLabel(QString::fromLatin1(captions[i]), scheme);
      // The buddy makes the label's Alt key move the focus to its combo.
      label->setBuddy(c);
      form->addRow(label, c);
      // UpdateControls uses SelectColorBtn, ColorOption and Swatch, so no combo may change its
      // index before those three exist.
      connect(c, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    }
    BlankOption = Named(new QRadioButton(QStringLiteral("&Blank"), scheme), "BlankOption");
    CrosshatchOption =
        Named(new QRadioButton(QStringLiteral("C&rosshatch"), scheme), "CrosshatchOption");
    ColorOption = Named(new QRadioButton(QStringLiteral("C&olor"), scheme), "ColorOption");
    auto* missing = new QButtonGroup(this);
    SelectColorBtn = Button("SelectColorBtn", "Select &Color...", scheme);
    auto* missingRow = new QHBoxLayout;
    for (QRadioButton* b : {BlankOption, CrosshatchOption, ColorOption}) {
      missing->addButton(b);
      missingRow->addWidget(b);
      // One switch fires this twice, for the button going off and the one going on; Qt merges the
      // repaints asked for.
      connect(b, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    }
    missingRow->addWidget(SelectColorBtn);
    missingRow->addStretch(1);
    auto* v = new QVBoxLayout(scheme);
    v->addLayout(form);
    v->addWidget(new QLabel(QStringLiteral("Missing Text:"), scheme));
    v->addLayout(missingRow);
    connect(SelectColorBtn, &QPushButton::clicked, this, [this] { SelectColorClick(); });

    Swatch = new TSwatchList(*this, looks);
    Font2 = Button("Font2", "&Font...", looks);
    connect(Font2, &QPushButton::clicked, this, [this] { FontClick(); });
    HorizLinesOption =
        Named(new QCheckBox(QStringLiteral("Horizontal &Lines Between Mismatches"), looks),
              "HorizLinesOption");
    connect(HorizLinesOption, &QCheckBox::toggled, this, [this] { UpdateControls(); });

    auto* select =
        Named(new QGroupBox(QStringLiteral("Find Next Difference"), looks), "SelectionStyleBox");
    SelectionStyle = new QButtonGroup(this);
    auto* sv = new QVBoxLayout(select);
    const char* const styles[] = {"Position Only (does not obscure color coding)",
                                  "Normal Line Selection"};
    // The index is both the button's id and the value stored in DiffSelectStyle, so reordering the
    // captions would change the meaning of stored settings.
    for (int i = 0; i < 2; ++i) {
      auto* b = new QRadioButton(QString::fromLatin1(styles[i]), select);
      b->setObjectName(QStringLiteral("SelectionStyle%1").arg(i));
      SelectionStyle->addButton(b, i);
      sv->addWidget(b);
    }
    // It sits in the same box but outside the button group, so it is ticked independently and
    // never shows up as checkedId.
    FirstDifference =
        Named(new QCheckBox(QStringLiteral("Open at First D&ifference"), select), "FirstDifference");
    sv->addWidget(FirstDifference);

    // Not one of the looks, but the viewer's too: how long a pair it aligns whole.
    auto* rows = Named(new QGroupBox(QStringLiteral("Long Files"), looks), "LongFilesBox");
    MaxRowsEdit = new TNumericEdit(rows);
    MaxRowsEdit->setObjectName(QStringLiteral("MaxRowsEdit"));
    // Ten digits are enough for INT32_MAX, 2147483647. Larger ten-digit numbers can still be
    // typed, so Apply passes the bounds.
    MaxRowsEdit->setMaxLength(10);
    auto* rowsLabel = new QLabel(QStringLiteral("Row Limi&t (0 for none):"), rows);
    rowsLabel->setBuddy(MaxRowsEdit);
    auto* rh = new QHBoxLayout(rows);
    rh->addWidget(rowsLabel);
    rh->addWidget(MaxRowsEdit);
    rh->addStretch(1);

    auto* page = new QVBoxLayout(looks);
    page->addWidget(scheme);
    auto* sample = new QHBoxLayout;
    sample->addWidget(Swatch, 1);
    auto* fontColumn = new QVBoxLayout;
    fontColumn->addWidget(Font2);
    fontColumn->addStretch(1);
    sample->addLayout(fontColumn);
    page->addLayout(sample);
    page->addWidget(HorizLinesOption);
    page->addWidget(select);
    page->addWidget(rows);
    page->addStretch(1);
  }
  Pages->addTab(looks, QStringLiteral("Appearance"));

  // Report
  auto* report = new QWidget;
  {
    auto* group = new QGroupBox(QStringLiteral("Differences Report"), report);
    ReportFont1Btn = Button("ReportFont1Btn", "&Header Font...", group);
    ReportFont2Btn = Button("ReportFont2Btn", "&Body Font...", group);
    SideBySide = Named(new QCheckBox(QStringLiteral("Side-By-Side Layout"), group), "SideBySide");
    IncludeLineNumbers =
        Named(new QCheckBox(QStringLiteral("Include Line Numbers"), group), "IncludeLineNumbers");
    auto* fonts = new QHBoxLayout;
    fonts->addWidget(ReportFont1Btn);
    fonts->addWidget(ReportFont2Btn);
    fonts->addStretch(1);
    auto* v = new QVBoxLayout(group);
    v->addLayout(fonts);
    v->addWidget(SideBySide);
    v->addWidget(IncludeLineNumbers);
    auto* page = new QVBoxLayout(report);
    page->addWidget(group);
    page->addStretch(1);
    // The handler changes the dialog's own string; the viewer gets it with the next Apply.
    connect(ReportFont1Btn, &QPushButton::clicked, this, [this] { ReportFontClick(ReportFont1); });
    connect(ReportFont2Btn, &QPushButton::clicked, this, [this] { ReportFontClick(ReportFont2); });
  }
  Pages->addTab(report, QStringLiteral("Report"));
  // The contexts stand in the order in which the pages were added.
  SetPageHelpContexts(Pages, {kHelpViewerAppearance, kHelpViewerReport});

  // Made without Button(), which would turn off auto-default; as the default button it answers
  // Enter.
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = Button("CancelBtn", "Cancel", this);
  ApplyBtn = Button("ApplyBtn", "&Apply", this);
  // Apply reports no failure, so OK closes the dialog whatever the viewer did with the values.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    Apply();
    accept();
  });
  // Cancel drops what is still pending; settings handed over by an earlier Apply are not taken
  // back.
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ApplyBtn, &QPushButton::clicked, this, [this] { Apply(); });

  auto* v = new QVBoxLayout(this);
  v->addWidget(Pages, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(ApplyBtn);
  // Alt+H is the Report page's "&Header Font..."; F1 opens help too.
  QPushButton* help = NewHelpButton(this);
  help->setText(QStringLiteral("Help"));
  buttons->addWidget(help);
  v->addLayout(buttons);
  FitCaption(this);
  FormShow();
}

bool TViewerProperties::event(QEvent* e) {
  // The page-turning keys are tried before QDialog sees the event; what they do not use goes on to
  // it.
  if (TurnPageOnKey(Pages, e)) return true;
  return QDialog::event(e);
}

void TViewerProperties::FormShow() {
  const TViewerSettings& s = viewer_.OptionsSettings();
  // button() gives null for an id outside 0 and 1. Such a stored style ticks neither button, and
  // Apply then leaves it alone.
  if (QAbstractButton* b = SelectionStyle->button(s.DiffSelectStyle)) b->setChecked(true);
  const QPalette list = viewer_.OptionsPalette();
  // The matching colour is stored as the font's colour, which is why ComboBox5 is paired with
  // Font.Color.
  const uint32_t colors[3] = {s.Font.Color, s.SimilarColor, s.DifferentColor};
  TColorCombo* combos[3] = {ComboBox5, ComboBox6, ComboBox7};
  for (int i = 0; i < 3; ++i) {
    combos[i]->SetBackground(list.color(QPalette::Base));
    combos[i]->SetColor(colors[i]);
  }
  MissingColor = s.MissingColor;
  // Another stored style ticks none of them, and is kept on OK.
  if (s.MissingStyle == TMissingStyle::Blank) BlankOption->setChecked(true);
  else if (s.MissingStyle == TMissingStyle::Hatched) CrosshatchOption->setChecked(true);
  else if (s.MissingStyle == TMissingStyle::Filled) ColorOption->setChecked(true);
  // Only the old Windows family could draw the hatch; a stored one still shows ticked.
  CrosshatchOption->setEnabled(WindowsPlatform == 3);
  // SwatchDrawItem takes palette and font from the list, so both are set here, and the font before
  // FitRows measures it.
  Swatch->setPalette(list);
  Swatch->setFont(viewer_.OptionsFont());
  Swatch->FitRows();
  HorizLinesOption->setChecked(s.HorizLines);
  FirstDifference->setChecked(s.FirstDifference);
  ReportFont1 = s.ReportFont1;
  ReportFont2 = s.ReportFont2;
  // Bit 0 turns the side-by-side layout on, while bit 1 turns line numbers off. A style of 0 shows
  // line numbers ticked alone; 3 shows the layout ticked alone.
  SideBySide->setChecked((s.ReportStyle & 1) != 0);
  IncludeLineNumbers->setChecked((s.ReportStyle & 2) == 0);
  MaxRowsEdit->setText(QString::number(s.MaxRows));
  // Setting a control to the value it already has fires no signal, so the button's state and the
  // sample are brought up to date explicitly.
  UpdateControls();
}

void TViewerProperties::UpdateControls() {
  SelectColorBtn->setEnabled(ColorOption->isChecked());
  // The rows are painted on the viewport, so the update has to be asked of it and not of the list.
  Swatch->viewport()->update();
}

void TViewerProperties::Apply() {
  // Starts from a copy of the viewer's present settings, so fields without a control here keep
  // their values.
  TViewerSettings s = viewer_.OptionsSettings();
  // checkedId() is -1 while no style is ticked.
  if (SelectionStyle->checkedId() >= 0) s.DiffSelectStyle = SelectionStyle->checkedId();
  // The character set is carried over from the stored font, since a QFont does not hold one; the
  // colour comes from the matching-text combo.
  s.Font = FromQFont(Swatch->font(), ComboBox5->Color(), s.Font.Charset);
  s.SimilarColor = ComboBox6->Color();
  s.DifferentColor = ComboBox7->Color();
  s.MissingColor = MissingColor;
  if (BlankOption->isChecked()) s.MissingStyle = TMissingStyle::Blank;
  else if (CrosshatchOption->isChecked()) s.MissingStyle = TMissingStyle::Hatched;
  else if (ColorOption->isChecked()) s.MissingStyle = TMissingStyle::Filled;
  s.HorizLines = HorizLinesOption->isChecked();
  s.FirstDifference = FirstDifference->isChecked();
  s.ReportFont1 = ReportFont1;
  s.ReportFont2 = ReportFont2;
  // Bits without a meaning stay as they were.
  s.ReportStyle = (s.ReportStyle & ~3L) | (SideBySide->isChecked() ? 1 : 0) |
                  (IncludeLineNumbers->isChecked() ? 0 : 2);
  // The bounds 0 and INT32_MAX keep the cast to int32_t from losing anything.
  s.MaxRows = static_cast<int32_t>(ClampNumber(MaxRowsEdit->text(), 0, INT32_MAX));
  // After Apply the dialog stays open, so the field is made to show the number stored and not the
  // text typed.
  MaxRowsEdit->setText(QString::number(s.MaxRows));
  viewer_.ApplyOptionsSettings(s);
}

void TViewerProperties::SwatchDrawItem(QPainter& p, const QRect& rect, int row, bool selected) const {
  const QPalette pal = Swatch->palette();
  // The view shares this painter between rows, so pen and font are put back by restore() at the
  // end.
  p.save();
  p.fillRect(rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
  const QString text = SwatchText(row);
  // In rows 1 and 2 the tab is at position 0, which makes left empty and right the whole phrase.
  const qsizetype tab = text.indexOf(QLatin1Char('\t'));
  const QString left = text.left(tab), right = text.mid(tab + 1);
  const QColor similar = ToQColor(ComboBox6->Color()), different = ToQColor(ComboBox7->Color());
  QColor color = pal.color(QPalette::HighlightedText);
  // A selected row uses the highlight's text colour throughout. Otherwise row 0 is matching, row 3
  // similar, and rows 1 and 2 different.
  if (!selected) color = row == 0 ? ToQColor(ComboBox5->Color()) : row == 3 ? similar : different;
  const int middle = rect.left() + rect.width() / 2;

  // Painted over the background, so it covers the selection colour in the left half too. With
  // Blank, or with no option ticked, the plain background stays.
  if ((row == 1 || row == 2) && !BlankOption->isChecked()) {
    const QRect half(rect.left(), rect.top(), middle - rect.left(), rect.height());
    if (CrosshatchOption->isChecked()) {
      // The hatch uses the inverse of the window colour: 240, 240, 240 gives 15, 15, 15. The
      // pattern leaves gaps, through which the background shows.
      const QColor w = pal.color(QPalette::Window);
      p.fillRect(half,
                 QBrush(QColor(255 - w.red(), 255 - w.green(), 255 - w.blue()), Qt::DiagCrossPattern));
    } else if (ColorOption->isChecked()) {
      p.fillRect(half, ToQColor(MissingColor));
    }
  }

  p.setFont(Swatch->font());
  const QFontMetrics fm(Swatch->font());
  const int top = rect.top() + 1;
  // Returns the x just after the text, so pieces of one phrase can be chained. drawText places the
  // baseline, hence the ascent.
  auto write = [&](int x, const QString& s, const QColor& c) {
    p.setPen(c);
    p.drawText(QPoint(x, top + fm.ascent()), s);
    return x + fm.horizontalAdvance(s);
  };
  if (row < 3) {
    write(rect.left() + 3, left, color);
    write(middle + 3, right, color);
  } else {
    // The shared start and end in the similar colour, the differing middle in the different.
    for (const auto& [x0, phrase] : {std::pair{rect.left() + 3, left}, std::pair{middle + 3, right}}) {
      const QColor shared = selected ? color : similar, differs = selected ? color : different;
      // "Nearly the same" has 15 characters: "Ne" shared, then 15 - 5 = 10 differing, "arly the
      // s", then "ame" shared. A phrase needs at least five characters for this split.
      int x = write(x0, phrase.left(2), shared);
      x = write(x, phrase.mid(2, phrase.size() - 5), differs);
      write(x, phrase.right(3), shared);
    }
  }

  const QColor dialogColor = palette().color(QPalette::Window);
  // A lighter grey is taken when the dialog's window colour is white or equals its base colour, a
  // darker one otherwise.
  const QColor line = dialogColor == palette().color(QPalette::Base) || dialogColor == QColor(Qt::white)
                          ? QColor(0xC0, 0xC0, 0xC0)
                          : QColor(0x80, 0x80, 0x80);
  p.setPen(line);
  p.drawLine(middle, rect.top(), middle, rect.bottom());
  // Rows 1 and 2 form one mismatch, so the lines go above row 1 and above row 3, and none between
  // the two.
  if (HorizLinesOption->isChecked() && (row == 1 || row == 3))
    p.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
  p.restore();
}

bool TViewerProperties::ChooseFont(QFont& font, bool printerFonts) {
  return ExecFontDialog(this, font, printerFonts);
}

bool TViewerProperties::ChooseColor(QColor& color) {
  // getColor returns an invalid colour on Cancel; the caller's colour is then left untouched.
  const QColor chosen = QColorDialog::getColor(color, this);
  if (!chosen.isValid()) return false;
  color = chosen;
  return true;
}

void TViewerProperties::SelectColorClick() {
  QColor c = ToQColor(MissingColor);
  if (!ChooseColor(c)) return;
  MissingColor = FromQColor(c);
  UpdateControls();
}

void TViewerProperties::FontClick() {
  // The list's font is where the pending choice is kept; Apply reads it from there.
  QFont font = Swatch->font();
  if (!ChooseFont(font, false)) return;
  Swatch->setFont(font);
  Swatch->FitRows();
}

void TViewerProperties::ReportFontClick(std::string& stored) {
  const QFont before = QFontOfStored(stored);
  QFont font = before;
  // An untouched OK keeps the text as it was, whatever its form.
  if (ChooseFont(font, true) && font != before) StoreQFont(font, stored);
}

// The result of exec() is not needed, as OK and Apply have already handed the settings to the
// viewer.
void ExecuteViewerProperties(IViewerOptionsWindow& viewer) {
  TViewerProperties dlg(viewer);
  dlg.exec();
}

}  // namespace qv::gui
