/*
 * Moves a rules set between two in-memory objects, the dialog's controls and one line of an ini
 * file. The caller sets IniFileName, Criteria and Rules before showing, because showEvent runs
 * FormShow, which dereferences both pointers to fill the controls. OK runs through accept and done
 * into StoreRules, which edits copies, writes the stored string and only then assigns the copies
 * back, so a refused write or Cancel leaves the caller's objects as they were. The free functions
 * turn typed text into numbers, weights and names within the limits of the stored format.
 * TNewRules is separate and only collects a name and a set to copy from.
 */
#include "rules/gui/RulesProperties.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

#include "help/gui/Help.h"
#include "shell/core/IniFile.h"
#include "shell/core/Prompt.h"
#include "shell/gui/DialogFit.h"
#include "shell/gui/PageKeys.h"

namespace qv::gui {

namespace {

// Held as 64 bits so that one more decimal step, ten times this value plus a digit, still fits the
// arithmetic in ClampNumber and ParseWeightLine.
constexpr int64_t kMaxInt = std::numeric_limits<int32_t>::max();
// SkewTolerance, StartCol and StopCol are 16-bit fields.
constexpr int64_t kMax16 = 0xFFFF;

// The name becomes the Qt object name, so code that looks a control up by name depends on it. The
// parent owns the box.
QCheckBox* Check(const char* caption, const char* name, QWidget* parent) {
  auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

// With a buddy, an "&" in the text marks the shortcut letter that moves the focus to that control.
// QLabel gives "&" this meaning only when a buddy is set.
QLabel* Label(const char* text, QWidget* parent, QWidget* buddy = nullptr) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  if (buddy) l->setBuddy(buddy);
  else l->setWordWrap(true);  // an explanation, not a control's label
  return l;
}

TNumericEdit* Numeric(const char* name, QWidget* parent) {
  auto* e = new TNumericEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setMaximumWidth(80);
  return e;
}

QString Decimal(uint64_t v) { return QString::number(v); }

// What the weights memo holds as lines: a final line end starts no line.
QStringList MemoLines(const QString& text) {
  // Splitting an empty text would give one empty line, which StoreRules would store as a weight
  // entry; an empty memo has to mean no entries.
  if (text.isEmpty()) return {};
  QStringList lines = text.split(QLatin1Char('\n'));
  // Only one trailing empty line goes: "a\n" gives one line, "a\n\n" gives "a" and an empty one.
  // Empty lines elsewhere stay, which keeps the line numbers in StoreRules' error message equal to
  // those in the memo.
  if (lines.size() > 1 && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

}  // namespace

// One character outside 0 to 9 makes the whole text count as 0, which is then raised to the lower
// limit: with limits 1 and 50, both "" and "7x" give 1. There is no failure result, so a caller
// cannot tell such text from a typed small number.
int64_t ClampNumber(const QString& text, int64_t low, int64_t high) {
  int64_t v = 0;
  bool digits = !text.isEmpty();
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) digits = false;
  if (digits) {
    for (QChar c : text) {
      // The value is at most the upper limit before each step, so the product stays far inside 64
      // bits for the limits used here. With an upper limit of 50, "123" goes 1, 12, 123, stops
      // there and is lowered to 50.
      v = v * 10 + (c.unicode() - '0');
      if (v > high) break;  // saturates instead of overflowing
    }
  }
  if (v < low) v = low;
  if (v > high) v = high;
  return v;
}

// The weight and the match are read independently of each other. "20/function" gives 20 and
// "function"; "function" gives 0 and "function"; "20" gives 20 and "20", as the whole line is the
// match when there is no slash. An empty line gives weight 0 and an empty match.
TLineWeight ParseWeightLine(const QString& line) {
  TLineWeight w;
  int64_t v = 0;
  for (QChar c : line) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    // Capped at every digit, so a long run of digits stays at the largest 32-bit value and the
    // cast below cannot change it.
    v = std::min<int64_t>(v * 10 + (c.unicode() - '0'), kMaxInt);
  }
  w.Weight = static_cast<int32_t>(v);
  // The split is at the first slash, so a match may hold slashes itself: "5/a/b" matches "a/b".
  // TRulesObject::LoadFromString splits the same way.
  const qsizetype slash = line.indexOf(QLatin1Char('/'));
  w.Match = (slash < 0 ? line : line.mid(slash + 1)).toStdString();
  return w;
}

// Both halves share one ini value. TRulesObject::LoadFromString splits at ";" and passes over the
// "f" entry of the folder criteria, so it can read the combined string.
std::string StoredRulesValue(const TFolderCompareRules& criteria, const TRulesObject& rules) {
  return criteria.SaveToString() + ";" + rules.SaveToString();
}

// Each character is replaced one for one, so "C/C++;x" becomes "C_C++_x". Different names can end
// up equal, as "a/b" and "a=b" both give "a_b"; a test for an existing name therefore has to use
// the result, not the typed text. Working on bytes is fine for UTF-8, whose multi-byte characters
// contain none of these three.
std::string StorableRulesName(std::string name) {
  for (char& c : name)
    if (c == '/' || c == ';' || c == '=') c = '_';
  return name;
}

// ---------------------------------------------------------------- TNumericEdit

TNumericEdit::TNumericEdit(QWidget* parent) : QLineEdit(parent) {
  // Pasted text must be digits too.
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
}

void TNumericEdit::keyPressEvent(QKeyEvent* event) {
  const QString t = event->text();
  // True only for a key that would insert text. Backspace (8) and Delete (127) fall outside the
  // range, and arrow keys have no text; Ctrl and Alt combinations are left out so that copy, paste
  // and shortcuts still reach QLineEdit.
  const bool character = !t.isEmpty() && t.at(0).unicode() >= 32 && t.at(0).unicode() != 127 &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  // QChar::isDigit also accepts the digits of other scripts, hence the extra test for ASCII;
  // ClampNumber understands 0 to 9 only.
  if (character && !(t.size() == 1 && t.at(0).isDigit() && t.at(0).unicode() < 128)) {
    ++Beeps;
    QApplication::beep();
    // Accepting the event ends it here; an ignored key would travel on to the parent widget.
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- TRulesProperties

TRulesProperties::TRulesProperties(QWidget* parent) : QDialog(parent) {
  // The constructor builds and wires the controls but loads no rules; the values arrive in
  // FormShow, when the dialog is shown.
  setObjectName(QStringLiteral("RulesProperties"));
  setWindowTitle(QStringLiteral("File Comparison Rules - "));
  auto* top = new QVBoxLayout(this);
  Notebook = new QTabWidget(this);
  Notebook->setObjectName(QStringLiteral("Notebook"));
  top->addWidget(Notebook);

  // Criteria
  {
    // Each page starts without a parent, and addTab hands it to the notebook, which then owns it
    // and its controls.
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* which = new QGroupBox(QStringLiteral("Files are mismatched when these differ:"), page);
    auto* w = new QVBoxLayout(which);
    CheckTimestamp = Check("Timestamp", "CheckTimestamp", which);
    UseTimeTolerance = Check("At Least 2 Seconds Apart", "UseTimeTolerance", which);
    CheckSize = Check("Size", "CheckSize", which);
    CheckExtension = Check("File Type (extension)", "CheckExtension", which);
    CheckArchive = Check("Archive Attribute", "CheckArchive", which);
    CheckSystem = Check("System Attribute", "CheckSystem", which);
    CheckHidden = Check("Hidden Attribute", "CheckHidden", which);
    CheckReadonly = Check("Readonly Attribute", "CheckReadonly", which);
    CheckContents = Check("Contents", "CheckContents", which);
    w->addWidget(CheckTimestamp);
    // Indented under Timestamp because it refines that test; UpdateEnabled greys it when Timestamp
    // is off.
    auto* indent = new QHBoxLayout;
    indent->addSpacing(20);
    indent->addWidget(UseTimeTolerance);
    w->addLayout(indent);
    for (QCheckBox* c : {CheckSize, CheckExtension, CheckArchive, CheckSystem, CheckHidden,
                         CheckReadonly, CheckContents})
      w->addWidget(c);
    auto* how = new QGroupBox(QStringLiteral("Contents"), page);
    auto* h = new QVBoxLayout(how);
    UseBinaryCompare = new QRadioButton(QStringLiteral("Compare Entire Contents"), how);
    UseBinaryCompare->setObjectName(QStringLiteral("UseBinaryCompare"));
    UseBinaryCompare->setChecked(true);
    UseCRCCompare = new QRadioButton(QStringLiteral("Compare CRC Values"), how);
    UseCRCCompare->setObjectName(QStringLiteral("UseCRCCompare"));
    UseTextBasedQC = Check("Use &Text-Based Content Comparison", "UseTextBasedQC", how);
    h->addWidget(UseBinaryCompare);
    h->addWidget(UseCRCCompare);
    h->addWidget(UseTextBasedQC);
    h->addStretch(1);
    grid->addWidget(which, 0, 0);
    grid->addWidget(how, 0, 1);
    Notebook->addTab(page, QStringLiteral("Criteria"));
  }
  // Text Sync
  {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* tabs = new QHBoxLayout;
    TabStopEdit = Numeric("TabStopEdit", page);
    // Two digits limit typing to 99, which is kMaxTabWidth. This is what bounds a typed width,
    // since StoreRules clamps it only to the 32-bit maximum.
    TabStopEdit->setMaxLength(2);
    TabStopEdit->setMaximumWidth(40);
    tabs->addWidget(new QLabel(QStringLiteral("Tab stops:"), page));
    tabs->addWidget(Label("&Every", page, TabStopEdit));
    tabs->addWidget(TabStopEdit);
    tabs->addWidget(new QLabel(QStringLiteral("character positions"), page));
    tabs->addStretch(1);
    v->addLayout(tabs);
    auto* form = new QFormLayout;
    MinMatchEdit = Numeric("MinMatchEdit", page);
    ToleranceEdit = Numeric("ToleranceEdit", page);
    form->addRow(Label("&Initial Match Requirement", page, MinMatchEdit), MinMatchEdit);
    form->addRow(Label("&Skew Tolerance (how far to look for match)", page, ToleranceEdit),
                 ToleranceEdit);
    v->addLayout(form);
    SuppressRecursion = Check("Suppress &Recursion", "SuppressRecursion", page);
    v->addWidget(SuppressRecursion);
    v->addWidget(
        Label("Recursion improves the ability to match up larger as well as smaller sections "
              "of text, but it can take longer, particularily if many lines don't match.",
              page));
    // This switch is kept in the same MinorMask word as the choices on the Define Minor page.
    IgnoreMinorDiff = Check("Ignore Minor &Differences", "IgnoreMinorDiff", page);
    v->addWidget(IgnoreMinorDiff);
    v->addStretch(1);
    Notebook->addTab(page, QStringLiteral("Text Sync"));
  }
  // Define Minor
  {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* ws = new QGroupBox(QStringLiteral("Differences in:"), page);
    auto* w = new QVBoxLayout(ws);
    IgnoreCase = Check("&Case", "IgnoreCase", ws);
    IgnoreLeadingWS = Check("&Leading Whitespace", "IgnoreLeadingWS", ws);
    IgnoreTrailingWS = Check("&Trailing Whitespace", "IgnoreTrailingWS", ws);
    IgnoreEmbeddedWS = Check("&Embedded Whitespace", "IgnoreEmbeddedWS", ws);
    for (QCheckBox* c : {IgnoreCase, IgnoreLeadingWS, IgnoreTrailingWS, IgnoreEmbeddedWS})
      w->addWidget(c);
    w->addStretch(1);
    auto* comments = new QGroupBox(QStringLiteral("Comments:"), page);
    auto* c = new QVBoxLayout(comments);
    SlashStarComments = Check("/* C Comments */", "SlashStarComments", comments);
    ParenStarComments = Check("(* Pascal Comments *)", "ParenStarComments", comments);
    CurlyBraceComments = Check("{ Pascal Comments }", "CurlyBraceComments", comments);
    TokenComments = Check("Text Beginning With:", "TokenComments", comments);
    CommentToken = new QLineEdit(comments);
    CommentToken->setObjectName(QStringLiteral("CommentToken"));
    // SaveToString writes no more than this many characters of the token, so longer input would be
    // cut when stored.
    CommentToken->setMaxLength(static_cast<int>(TRulesObject::kMaxTokenLength));
    CommentToken->setMaximumWidth(60);
    // The object name differs from the member name here; a lookup by name has to use "CheckBox1".
    FortranComments = Check("Fortran Comments", "CheckBox1", comments);
    for (QCheckBox* b : {SlashStarComments, ParenStarComments, CurlyBraceComments}) c->addWidget(b);
    auto* token = new QHBoxLayout;
    token->addWidget(TokenComments);
    token->addWidget(CommentToken);
    token->addStretch(1);
    c->addLayout(token);
    c->addWidget(FortranComments);
    c->addStretch(1);
    auto* literals = new QGroupBox(QStringLiteral("Literals (must match exactly):"), page);
    auto* l = new QVBoxLayout(literals);
    LiteralsInQuotes = Check("'Enclosed in Single Quotes'", "LiteralsInQuotes", literals);
    LiteralsInDblQuotes = Check("\"Enclosed in Double Quotes\"", "LiteralsInDblQuotes", literals);
    l->addWidget(LiteralsInQuotes);
    l->addWidget(LiteralsInDblQuotes);
    grid->addWidget(ws, 0, 0);
    grid->addWidget(comments, 0, 1, 2, 1);
    grid->addWidget(literals, 1, 0);
    Notebook->addTab(page, QStringLiteral("Define Minor"));
  }
  // Line Weights
  {
    auto* page = new QWidget;
    auto* h = new QHBoxLayout(page);
    EditWeights = new QPlainTextEdit(page);
    EditWeights->setObjectName(QStringLiteral("EditWeights"));
    // Each line is one entry, so a wrapped line would look like two.
    EditWeights->setLineWrapMode(QPlainTextEdit::NoWrap);
    MakeDialogMemo(EditWeights);
    h->addWidget(EditWeights, 1);
    h->addWidget(
        Label("Each line: a weight, \"/\", and the text that gives a line that weight.\n\n"
              "Suggested weights:\n1    Trivial\n2    Normal\n20 \"Hot\" Match\n\n"
              "Example: 20/function",
              page));
    Notebook->addTab(page, QStringLiteral("Line Weights"));
  }
  // Miscellaneous
  {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* term = new QGroupBox(QStringLiteral("Line Termination"), page);
    auto* t = new QVBoxLayout(term);
    // Radio buttons with the same parent exclude each other, so StoreRules needs to read only
    // FlexibleTerm.
    ConsistentTerm =
        new QRadioButton(QStringLiteral("&Consistent  (supports obscure styles but no mixing)"), term);
    ConsistentTerm->setObjectName(QStringLiteral("ConsistentTerm"));
    FlexibleTerm = new QRadioButton(
        QStringLiteral("&Flexible (allows mixing DOS/Unix styles within a file)"), term);
    FlexibleTerm->setObjectName(QStringLiteral("FlexibleTerm"));
    t->addWidget(ConsistentTerm);
    t->addWidget(FlexibleTerm);
    v->addWidget(term);
    auto* cols = new QGroupBox(QStringLiteral("Columns"), page);
    auto* form = new QFormLayout(cols);
    StartColEdit = Numeric("StartColEdit", cols);
    StopColEdit = Numeric("StopColEdit", cols);
    form->addRow(Label("&Starting Column", cols, StartColEdit), StartColEdit);
    form->addRow(Label("&Ending Column (use zero for end of line)", cols, StopColEdit), StopColEdit);
    v->addWidget(cols);
    v->addStretch(1);
    Notebook->addTab(page, QStringLiteral("Miscellaneous"));
  }

  auto* buttons = new QDialogButtonBox(this);
  OKBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  buttons->addButton(NewHelpButton(this), QDialogButtonBox::HelpRole);
  // Both signals end in done, where an accepted result first has to get through StoreRules.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  top->addWidget(buttons);
  // The contexts stand in the order of the addTab calls above; a page that is added or moved needs
  // its context at the same place.
  SetPageHelpContexts(Notebook, {kHelpRulesCriteria, kHelpRulesTextSync, kHelpRulesDefineMinor,
                                 kHelpRulesLineWeights, kHelpRulesMiscellaneous});

  for (QCheckBox* c : {CheckTimestamp, CheckContents, TokenComments})
    connect(c, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  // The form sees every key first, wherever the focus is.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  // findChildren does not include the dialog itself, so it gets the filter separately. The loop
  // above reaches only widgets that already exist, so controls have to be created before it.
  installEventFilter(this);
  FitCaption(this);
}

// Overwrites whatever the controls hold, including edits not yet stored. Rules and Criteria must
// both be set.
void TRulesProperties::FormShow() {
  const TRulesObject& r = *Rules;
  const TFolderCompareRules& f = *Criteria;
  setWindowTitle(QStringLiteral("File Comparison Rules - ") + QString::fromStdString(r.Name));
  Notebook->setCurrentIndex(0);
  CheckTimestamp->setChecked(f.CheckTimestamp());
  UseTimeTolerance->setChecked(f.UseTimeTolerance());
  CheckSize->setChecked(f.CheckSize());
  CheckExtension->setChecked(f.CheckExtension());
  CheckArchive->setChecked(f.CheckArchive());
  CheckSystem->setChecked(f.CheckSystem());
  CheckHidden->setChecked(f.CheckHidden());
  CheckReadonly->setChecked(f.CheckReadonly());
  CheckContents->setChecked(f.CheckContents());
  UseTextBasedQC->setChecked(f.UseTextBasedQC());

  TabStopEdit->setText(QString::number(r.TabWidth));
  // Read back from the edit rather than taken from the number, so it is exactly what the user
  // sees. A stored width of 100 has been clamped to 99 on loading; as long as "99" stands
  // untouched, StoreRules leaves the width alone and SaveToString can write 100 again.
  shownTabWidth_ = TabStopEdit->text();
  MinMatchEdit->setText(Decimal(r.InitialMatch()));
  ToleranceEdit->setText(Decimal(r.SkewTolerance()));
  SuppressRecursion->setChecked(r.SuppressRecursion());
  IgnoreMinorDiff->setChecked(r.IgnoreMinorDiff());
  IgnoreCase->setChecked(r.IgnoreCase());
  IgnoreLeadingWS->setChecked(r.IgnoreLeadingWS());
  IgnoreTrailingWS->setChecked(r.IgnoreTrailingWS());
  IgnoreEmbeddedWS->setChecked(r.IgnoreEmbeddedWS());
  SlashStarComments->setChecked(r.SlashStarComments());
  ParenStarComments->setChecked(r.ParenStarComments());
  CurlyBraceComments->setChecked(r.CurlyBraceComments());
  TokenComments->setChecked(r.TokenComments());
  CommentToken->setText(QString::fromStdString(r.CommentToken));
  // Bytes that are not valid UTF-8 turn into replacement characters in the edit. The remembered
  // text lets StoreRules see that nothing was typed and keep the original bytes.
  shownToken_ = CommentToken->text();
  FortranComments->setChecked(r.FortranComments());
  LiteralsInQuotes->setChecked(r.LiteralsInQuotes());
  LiteralsInDblQuotes->setChecked(r.LiteralsInDblQuotes());
  QStringList lines;
  for (const TLineWeight& w : r.Weights)
    lines << QString::number(w.Weight) + QLatin1Char('/') + QString::fromStdString(w.Match);
  // Written in the form ParseWeightLine reads, so an untouched entry such as "20/function" yields
  // the same weight and match on OK.
  EditWeights->setPlainText(lines.join(QLatin1Char('\n')));
  (r.FlexibleTerm() ? FlexibleTerm : ConsistentTerm)->setChecked(true);
  StartColEdit->setText(Decimal(r.StartCol()));
  StopColEdit->setText(Decimal(r.StopCol()));
  // setChecked emits toggled only when the state changes, so the handlers may not have run; this
  // call brings the enabled states in line in every case.
  UpdateEnabled();
}

// Changes only how the controls look and respond. A greyed control keeps its value, and StoreRules
// still stores it, so switching TokenComments off does not lose the token.
void TRulesProperties::UpdateEnabled() {
  UseTimeTolerance->setEnabled(CheckTimestamp->isChecked());
  UseBinaryCompare->setEnabled(CheckContents->isChecked());
  UseCRCCompare->setEnabled(false);
  const bool token = TokenComments->isChecked();
  CommentToken->setEnabled(token);
  QPalette p = CommentToken->palette();
  // The colour comes from the dialog's palette, since the edit's own Base colour may have been
  // replaced by an earlier call.
  p.setColor(QPalette::Base, palette().color(token ? QPalette::Base : QPalette::Button));
  CommentToken->setPalette(p);
}

bool TRulesProperties::StoreRules() {
  // Starting from copies also carries over what no control shows, such as the set's name and bits
  // 1 to 7 of SyncWord.
  TFolderCompareRules f = *Criteria;
  TRulesObject r = *Rules;
  f.SetCheckTimestamp(CheckTimestamp->isChecked());
  f.SetUseTimeTolerance(UseTimeTolerance->isChecked());
  f.SetCheckSize(CheckSize->isChecked());
  f.SetCheckExtension(CheckExtension->isChecked());
  f.SetCheckArchive(CheckArchive->isChecked());
  f.SetCheckSystem(CheckSystem->isChecked());
  f.SetCheckHidden(CheckHidden->isChecked());
  f.SetCheckReadonly(CheckReadonly->isChecked());
  f.SetCheckContents(CheckContents->isChecked());
  f.SetUseTextBasedQC(UseTextBasedQC->isChecked());

  // What the edits cannot show (a stored tab width of 100, a token that is
  // no UTF-8) is kept unless the user typed there.
  if (TabStopEdit->isModified() || TabStopEdit->text() != shownTabWidth_)
    r.SetTabWidth(static_cast<int32_t>(ClampNumber(TabStopEdit->text(), 0, kMaxInt)));
  // Empty text gives 1 and "120" gives 50, the same range that loading enforces.
  r.SetInitialMatch(static_cast<uint32_t>(ClampNumber(
      MinMatchEdit->text(), TRulesObject::kMinInitialMatch, TRulesObject::kMaxInitialMatch)));
  // Lowered to 65535 before the setter, which keeps only the low 16 bits: 70000 would otherwise be
  // stored as 4464. Zero and empty text become 1.
  r.SetSkewTolerance(
      static_cast<uint32_t>(std::min(ClampNumber(ToleranceEdit->text(), 1, kMaxInt), kMax16)));
  r.SetSuppressRecursion(SuppressRecursion->isChecked());
  r.SetIgnoreMinorDiff(IgnoreMinorDiff->isChecked());
  r.SetIgnoreCase(IgnoreCase->isChecked());
  r.SetIgnoreLeadingWS(IgnoreLeadingWS->isChecked());
  r.SetIgnoreTrailingWS(IgnoreTrailingWS->isChecked());
  r.SetIgnoreEmbeddedWS(IgnoreEmbeddedWS->isChecked());
  r.SetSlashStarComments(SlashStarComments->isChecked());
  r.SetParenStarComments(ParenStarComments->isChecked());
  r.SetCurlyBraceComments(CurlyBraceComments->isChecked());
  r.SetTokenComments(TokenComments->isChecked());
  r.SetFortranComments(FortranComments->isChecked());
  r.SetLiteralsInQuotes(LiteralsInQuotes->isChecked());
  r.SetLiteralsInDblQuotes(LiteralsInDblQuotes->isChecked());
  // Either test alone would miss a case. isModified catches a user who retypes the same text;
  // comparing the texts catches a change made by setText, which clears the modified flag. The tab
  // width uses the same pair, so typing 99 over a shown 99 really stores 99 instead of a kept 100.
  if (CommentToken->isModified() || CommentToken->text() != shownToken_)
    r.CommentToken = CommentToken->text().toStdString();

  // The list is rebuilt from the memo in line order, so deleting a line deletes its entry.
  r.Weights.clear();
  const QStringList lines = MemoLines(EditWeights->toPlainText());
  for (int i = 0; i < lines.size(); ++i) {
    TLineWeight w = ParseWeightLine(lines[i]);
    // The stored string splits its entries at ";": such a match string would
    // come back cut, the rest read as other entries.
    if (w.Match.find(';') != std::string::npos) {
      // The memo may be on a hidden page, so its page is brought forward before the message names
      // the line.
      Notebook->setCurrentWidget(EditWeights->parentWidget());
      ShowError("Line " + std::to_string(i + 1) + " of the line weights, \"" + lines[i].toStdString() +
                "\": a match string cannot contain \";\".");
      return false;
    }
    r.Weights.push_back(std::move(w));
  }

  r.SetFlexibleTerm(FlexibleTerm->isChecked());
  // Cut to 16 bits in the same way as the skew tolerance. The first column is 1, so zero or empty
  // text becomes 1.
  r.SetStartCol(static_cast<uint32_t>(std::min(ClampNumber(StartColEdit->text(), 1, kMaxInt), kMax16)));
  // The lower limit is 0 here because zero means the end of the line; empty text gives the same.
  r.SetStopCol(static_cast<uint32_t>(std::min(ClampNumber(StopColEdit->text(), 0, kMaxInt), kMax16)));

  try {
    // The set's name is the key in the "Rules" section. The write comes before the assignments
    // below, so an exception leaves the caller's objects unchanged and the dialog open.
    TIniFile(IniFileName).WriteString("Rules", r.Name, StoredRulesValue(f, r));
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
  // From here on the caller's objects match what was written.
  Criteria->Assign(f);
  Rules->Assign(r);
  return true;
}

// Returning without calling QDialog::done keeps the dialog open with the user's edits, so a
// rejected weight line can be corrected. Any other result closes it without storing.
void TRulesProperties::done(int result) {
  if (result == QDialog::Accepted && !StoreRules()) return;
  QDialog::done(result);
}

void TRulesProperties::showEvent(QShowEvent* event) {
  // A spontaneous show event comes from the window system, for example when a minimised window is
  // restored; refilling the controls then would throw away edits in progress.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

bool TRulesProperties::eventFilter(QObject* watched, QEvent* event) {
  // Returning true stops the key here, so the focused control does not also act on it.
  if (TurnPageOnKey(Notebook, event)) return true;
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- TNewRules

TNewRules::TNewRules(QWidget* parent) : QDialog(parent) {
  // The form fills nothing in: the list of existing sets starts empty and is the caller's to fill.
  // NameEdit holds the text as typed, without the replacements of StorableRulesName.
  setObjectName(QStringLiteral("NewRules"));
  setWindowTitle(QStringLiteral("Name for Rules"));
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  NameEdit = new QLineEdit(this);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  ExistingRules = new QComboBox(this);
  ExistingRules->setObjectName(QStringLiteral("ExistingRules"));
  form->addRow(Label("Name:", this, NameEdit), NameEdit);
  form->addRow(Label("Copy from:", this, ExistingRules), ExistingRules);
  top->addLayout(form);
  auto* buttons = new QDialogButtonBox(this);
  OKBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  OKBtn->setDefault(true);
  CancelBtn = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  top->addWidget(buttons);
  FitCaption(this);
}

void TNewRules::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Set at each showing, so typing goes to the name even if another control had the focus when the
  // form was last closed.
  NameEdit->setFocus();
}

}  // namespace qv::gui
