/*
 * Runs the modal dialog in which the user picks, edits, saves and deletes sessions, with a small
 * second dialog that asks for a name. The edits live in the controls: ShowSession copies
 * EditSession into them, and ApplyEdits reads them back before a session is stored or used.
 * Loading mutes the change signals while code fills the controls, and Modified records that the
 * controls differ from EditSession. UpdateButtons must follow a change of Modified, because it
 * decides which buttons are open; with edits pending, the session list and OK stay shut until the
 * edits are saved, used or dropped. Only OKBtnClick, which UseBtnClick also ends in, hands the
 * result to CurrentSession.
 */
#include "session/gui/SessionSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "cli/core/Startup.h"
#include "help/gui/Help.h"
#include "rules/core/BuiltinRules.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/NameValueList.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/gui/DialogFit.h"
#include "shell/gui/FolderBrowse.h"
#include "shell/gui/QtPrompt.h"
#include "sides/core/Sides.h"
#include "toolbar/gui/ButtonGlyphs.h"

namespace qv::gui {

namespace {

// The order of the buttons is their Tag, the display filter they stand for.
constexpr struct {
  // Serves as the object name and also as the key ButtonGlyph gets for the icon, so renaming one
  // changes both.
  const char* name;
  const char* hint;
} kFilterButtons[] = {
    {"ShowAnyBtn", "Show any files"},
    {"ShowMismatchesBtn", "Only show mismatched files"},
    {"ShowMatchesBtn", "Only show matching files"},
    {"ShowDoublesBtn", "Only show files on both sides"},
    {"ShowMismatchedDoublesBtn", "Only show mismatched files on both sides"},
    {"ShowSinglesBtn", "Only show files on one side and not the other"},
    {"ShowOlderBtn", "Only show left side older files"},
    {"ShowNewerBtn", "Only show left side newer files"},
};
// A session stores only the filters up to Single Sides; Older and Newer
// are chosen in the folder window.
constexpr int kStoredFilters = 6;
// In pixels; half of it is also the gap between the groups of speed buttons.
constexpr int kSpeedButtonSize = 24;

// A refused write of the configuration file is shown like any other error;
// the lists in memory are already changed, so the dialog goes on with them.
template <class F>
void Reporting(F&& f) {
  // Only std::exception is caught. The handlers run as Qt slots, and an exception must not travel
  // out of a slot through the event loop.
  try {
    f();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

// Stores the session and gives the row to select afterwards. If Store throws, index is still -1
// and the line is looked up by name instead; a name that is not found gives row 0, so callers
// never get a negative row.
int StoreReporting(TSession& s) {
  int index = -1;
  Reporting([&] { index = s.Store(); });
  if (index < 0) index = std::max(SessionList.IndexOfName(s.Name), 0);
  return index;
}

QStringList ToQt(const std::vector<std::string>& names) {
  QStringList list;
  for (const std::string& n : names) list << FromEngine(n);
  return list;
}

// Gives -1 when nothing matches, which a combo box takes as "no selection"; ShowSession uses the
// same value to notice a session that is not in the list.
int FindName(const std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) return static_cast<int>(i);
  return -1;
}

// The bytes an edit stands for: the original ones while the text is the one
// it was filled with (file names need not be valid UTF-8), else the text.
std::string EditedBytes(const QString& text, const std::string& shown) {
  return text == FromEngine(shown) ? shown : ToEngine(text);
}

// Used both to fill the filter memo and to tell later whether its text is still the one shown, so
// both uses must join the lines in the same way.
QString JoinLines(const std::vector<std::string>& lines) {
  QStringList list = ToQt(lines);
  return list.join(QLatin1Char('\n'));
}

// The buddy link makes the "&" letter of the caption move the focus to the given field.
QLabel* BuddyLabel(const char* caption, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setBuddy(buddy);
  return label;
}

// A null hint means no tooltip. The parent owns the button, as Qt does for child widgets.
QPushButton* Button(const char* name, const char* caption, const char* hint, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QLatin1String(name));
  if (hint) b->setToolTip(QString::fromUtf8(hint));
  return b;
}

}  // namespace

// Makes a checkable glyph button and records it in speedButtons_. The constructor connects the
// recorded buttons to ControlChanged, and FormShow sets their flat look, so a button has to be
// made here before that connecting loop runs.
QToolButton* TSessionSettings::SpeedButton(const char* name, const char* hint) {
  auto* b = new QToolButton(this);
  b->setObjectName(QLatin1String(name));
  b->setToolTip(QString::fromUtf8(hint));
  b->setIcon(ButtonGlyph(QLatin1String(name)));
  b->setIconSize(QSize(16, 16));
  b->setFixedSize(kSpeedButtonSize, kSpeedButtonSize);
  b->setCheckable(true);
  b->setFocusPolicy(Qt::NoFocus);  // speed buttons take no focus
  speedButtons_.push_back(b);
  return b;
}

// Builds and connects the controls but loads no session; that waits for FormShow, so each showing
// starts from the current lists and settings.
TSessionSettings::TSessionSettings(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Session Settings"));
  setObjectName(QStringLiteral("SessionSettings"));

  SessionChoices = new QComboBox(this);
  SessionChoices->setObjectName(QStringLiteral("SessionChoices"));
  // The width follows the 24 characters set below and not the longest session name, so a long name
  // cannot stretch the dialog.
  SessionChoices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  SessionChoices->setMinimumContentsLength(24);
  NewBtn = Button("NewBtn", "&New", "Start new, untitled session", this);
  DeleteBtn = Button("DeleteBtn", "&Delete", "Delete this session", this);

  LeftPathEdit = new QLineEdit(this);
  LeftPathEdit->setObjectName(QStringLiteral("LeftPathEdit"));
  Browse1 = Button("Browse1", "&Browse...", nullptr, this);
  RightPathEdit = new QLineEdit(this);
  RightPathEdit->setObjectName(QStringLiteral("RightPathEdit"));
  Browse2 = Button("Browse2", "Bro&wse...", nullptr, this);
  // Each side is a folder, a snapshot file written earlier, an archive, a
  // revision of a git repository or a remote; the list's index is the kind's
  // number.
  for (QComboBox** kind : {&LeftKind, &RightKind}) {
    *kind = new QComboBox(this);
    // ShowSession and ApplyEdits cast between row and TSideKind without a lookup, so a new kind
    // must be added here at the position of its number.
    for (TSideKind k : {TSideKind::Folder, TSideKind::Snapshot, TSideKind::Archive, TSideKind::Revision,
                        TSideKind::Remote})
      (*kind)->addItem(QString::fromUtf8(KindName(k)));
  }
  LeftKind->setObjectName(QStringLiteral("LeftKind"));
  RightKind->setObjectName(QStringLiteral("RightKind"));

  Filters = new QPlainTextEdit(this);
  Filters->setObjectName(QStringLiteral("Filters"));
  Filters->setLineWrapMode(QPlainTextEdit::NoWrap);
  Filters->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab leaves the memo instead of typing a tab character into a file mask.
  Filters->setTabChangesFocus(true);
  AllFilesBtn = Button("AllFilesBtn", "*.*", "Include all files", this);

  RulesPick = new QComboBox(this);
  RulesPick->setObjectName(QStringLiteral("RulesPick"));
  RulesPick->setToolTip(QStringLiteral("File compare rules"));
  LeftTimeZoneEdit = new QLineEdit(this);
  LeftTimeZoneEdit->setObjectName(QStringLiteral("LeftTimeZoneEdit"));
  RightTimeZoneEdit = new QLineEdit(this);
  RightTimeZoneEdit->setObjectName(QStringLiteral("RightTimeZoneEdit"));
  for (QLineEdit* e : {LeftTimeZoneEdit, RightTimeZoneEdit}) {
    e->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("-000000")) + 12);
    e->setAlignment(Qt::AlignRight);
  }

  filterGroup_ = new QButtonGroup(this);
  // Checking one filter button unchecks the previous one, so a single display filter is chosen at
  // a time.
  filterGroup_->setExclusive(true);
  QToolButton** filterFields[] = {
      &ShowAnyBtn,     &ShowMismatchesBtn, &ShowMatchesBtn, &ShowDoublesBtn, &ShowMismatchedDoublesBtn,
      &ShowSinglesBtn, &ShowOlderBtn,      &ShowNewerBtn};
  // The loop pairs filterFields with kFilterButtons by position. A ninth filter would need an
  // entry in both, this bound and the one in the layout raised, and the range test in ShowSession
  // widened.
  for (int tag = 0; tag < 8; ++tag) {
    *filterFields[tag] = SpeedButton(kFilterButtons[tag].name, kFilterButtons[tag].hint);
    // The tag becomes the button's id in the group; ShowSession finds the button by it, and
    // ApplyEdits gets it back from checkedId().
    filterGroup_->addButton(*filterFields[tag], tag);
  }
  // This button and the next stay out of filterGroup_, so they toggle independently of the filter
  // and of each other.
  ExpandBtn = SpeedButton("ExpandBtn", "Open all folders");
  BackupBtn = SpeedButton("BackupBtn", "Backup files before copy");
  GitIgnoreCheck = new QCheckBox(QStringLiteral("Leave out what &git ignores"), this);
  GitIgnoreCheck->setObjectName(QStringLiteral("GitIgnoreCheck"));
  GitIgnoreCheck->setToolTip(QStringLiteral(
      "Leave out the files and folders the .gitignore files of each side's repository name"));

  SaveBtn = Button("SaveBtn", "&Save", "Save these settings", this);
  SaveAsBtn = Button("SaveAsBtn", "Save &As...", "Save these settings with new session name", this);
  UseBtn = Button("UseBtn", "&Use Untitled", "Use these settings without saving", this);
  DiscardBtn = Button("DiscardBtn", "Cancel", "Cancel changes to session", this);
  OKBtn = Button("OKBtn", "OK", nullptr, this);
  CancelBtn = Button("CancelBtn", "Cancel", nullptr, this);
  SessionsOnStartup = new QCheckBox(QStringLiteral("Show this dialog on startup"), this);
  SessionsOnStartup->setObjectName(QStringLiteral("SessionsOnStartup"));

  // Layout: the session list on top; the session's settings in a frame with
  // their own buttons at its right; the dialog's buttons at the bottom.
  auto* chooser = new QHBoxLayout;
  chooser->addWidget(BuddyLabel("&This Session:", SessionChoices, this));
  chooser->addWidget(SessionChoices, 1);
  chooser->addWidget(NewBtn);
  chooser->addWidget(DeleteBtn);

  auto* frame = new QGroupBox(this);
  auto* fields = new QGridLayout;
  fields->setColumnStretch(0, 3);
  fields->setColumnStretch(1, 2);
  fields->addWidget(BuddyLabel("&Left Base Folder:", LeftPathEdit, this), 0, 0, 1, 2);
  fields->addWidget(LeftKind, 0, 2);
  fields->addWidget(LeftPathEdit, 1, 0, 1, 2);
  fields->addWidget(Browse1, 1, 2);
  fields->addWidget(BuddyLabel("&Right Base Folder:", RightPathEdit, this), 2, 0, 1, 2);
  fields->addWidget(RightKind, 2, 2);
  fields->addWidget(RightPathEdit, 3, 0, 1, 2);
  fields->addWidget(Browse2, 3, 2);
  fields->setRowMinimumHeight(4, 6);

  fields->addWidget(BuddyLabel("File &Filters:", Filters, this), 5, 0);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(Filters, 1);
  auto* allFilesColumn = new QVBoxLayout;
  allFilesColumn->addWidget(AllFilesBtn);
  allFilesColumn->addStretch(1);
  AllFilesBtn->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("*.*")) + 24);
  filterRow->addLayout(allFilesColumn);
  // The memo spans rows 6 to 10, beside the rules, time zones and git check box; the stretch on
  // row 10 lets it grow with the dialog.
  fields->addLayout(filterRow, 6, 0, 5, 1);

  fields->addWidget(BuddyLabel("File &Compare Rules:", RulesPick, this), 5, 1, 1, 2);
  fields->addWidget(RulesPick, 6, 1, 1, 2);
  fields->setRowMinimumHeight(7, 6);
  fields->addWidget(BuddyLabel("Left Time Zone Adjustment:", LeftTimeZoneEdit, this), 8, 1);
  fields->addWidget(LeftTimeZoneEdit, 8, 2);
  fields->addWidget(BuddyLabel("Right Time Zone Adjustment:", RightTimeZoneEdit, this), 9, 1);
  fields->addWidget(RightTimeZoneEdit, 9, 2);
  fields->addWidget(GitIgnoreCheck, 10, 1, 1, 2, Qt::AlignTop);
  fields->setRowStretch(10, 1);
  Filters->setMinimumHeight(fontMetrics().lineSpacing() * 5 + 8);
  Filters->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);

  auto* conditions = new QHBoxLayout;
  conditions->setSpacing(0);
  conditions->addWidget(new QLabel(QStringLiteral("Initial Conditions:"), this));
  conditions->addSpacing(8);
  for (int tag = 0; tag < 8; ++tag) conditions->addWidget(*filterFields[tag]);
  conditions->addSpacing(kSpeedButtonSize / 2);
  conditions->addWidget(ExpandBtn);
  conditions->addSpacing(kSpeedButtonSize / 2);
  conditions->addWidget(BackupBtn);
  conditions->addStretch(1);
  fields->setRowMinimumHeight(11, 6);
  fields->addLayout(conditions, 12, 0, 1, 3);

  auto* sessionButtons = new QVBoxLayout;
  // These four act on the edited settings, which is why they sit inside the frame, apart from OK
  // and Cancel, which act on the dialog.
  for (QPushButton* b : {SaveBtn, SaveAsBtn, UseBtn, DiscardBtn}) sessionButtons->addWidget(b);
  sessionButtons->addStretch(1);

  auto* frameLayout = new QHBoxLayout(frame);
  frameLayout->addLayout(fields, 1);
  frameLayout->addSpacing(6);
  frameLayout->addLayout(sessionButtons);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(SessionsOnStartup);
  bottom->addStretch(1);
  bottom->addWidget(OKBtn);
  bottom->addWidget(CancelBtn);
  SetHelpContext(this, kHelpSessionSettings);
  bottom->addWidget(NewHelpButton(this));

  auto* top = new QVBoxLayout(this);
  top->addLayout(chooser);
  top->addWidget(frame, 1);
  top->addLayout(bottom);

  // Enter presses the default button of the button table, not the one last
  // focused.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

  // These signals also fire when code sets a value, not only when the user does; ControlChanged
  // tells the two apart by Loading.
  connect(LeftPathEdit, &QLineEdit::textChanged, this, &TSessionSettings::ControlChanged);
  connect(RightPathEdit, &QLineEdit::textChanged, this, &TSessionSettings::ControlChanged);
  connect(LeftKind, &QComboBox::currentIndexChanged, this, &TSessionSettings::ControlChanged);
  connect(RightKind, &QComboBox::currentIndexChanged, this, &TSessionSettings::ControlChanged);
  connect(LeftTimeZoneEdit, &QLineEdit::textChanged, this, &TSessionSettings::ControlChanged);
  connect(RightTimeZoneEdit, &QLineEdit::textChanged, this, &TSessionSettings::ControlChanged);
  connect(Filters, &QPlainTextEdit::textChanged, this, &TSessionSettings::ControlChanged);
  connect(RulesPick, &QComboBox::currentIndexChanged, this, &TSessionSettings::ControlChanged);
  for (QToolButton* b : speedButtons_)
    connect(b, &QToolButton::toggled, this, &TSessionSettings::ControlChanged);
  connect(GitIgnoreCheck, &QCheckBox::toggled, this, &TSessionSettings::ControlChanged);
  // The activated signal comes only from a choice by the user. With currentIndexChanged, the
  // setCurrentIndex calls in FillSessionChoices and ShowSession would load a session again.
  connect(SessionChoices, &QComboBox::activated, this, &TSessionSettings::SessionChoicesPicked);
  connect(Browse1, &QPushButton::clicked, this, [this] { BrowseClick(TSide::Left); });
  connect(Browse2, &QPushButton::clicked, this, [this] { BrowseClick(TSide::Right); });
  connect(AllFilesBtn, &QPushButton::clicked, this, &TSessionSettings::AllFilesBtnClick);
  connect(SaveBtn, &QPushButton::clicked, this, &TSessionSettings::SaveBtnClick);
  connect(SaveAsBtn, &QPushButton::clicked, this, &TSessionSettings::SaveAsBtnClick);
  connect(UseBtn, &QPushButton::clicked, this, &TSessionSettings::UseBtnClick);
  connect(OKBtn, &QPushButton::clicked, this, &TSessionSettings::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(DiscardBtn, &QPushButton::clicked, this, &TSessionSettings::DiscardBtnClick);
  connect(NewBtn, &QPushButton::clicked, this, &TSessionSettings::NewBtnClick);
  connect(DeleteBtn, &QPushButton::clicked, this, &TSessionSettings::DeleteBtnClick);
  FitCaption(this);
}

void TSessionSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for instance when a minimised window is
  // restored. Loading again then would throw away the user's pending edits.
  if (!event->spontaneous()) FormShow();
}

// Fills the dialog from the global settings, rules and sessions. Loading is set here and cleared
// by ShowSession, so the filling in between does not count as an edit.
void TSessionSettings::FormShow() {
  Loading = true;
  SessionsOnStartup->setChecked(AutoPick);
  // rulesNames_ and the rows of RulesPick are filled together and must keep the same order, since
  // ApplyEdits turns the chosen row into a name by index.
  rulesNames_.clear();
  for (int i = 0; i < NamedRules.Count(); ++i) rulesNames_.push_back(NamedRules.Name(i));
  RulesPick->clear();
  RulesPick->addItems(ToQt(rulesNames_));
  // Selects nothing yet; ShowSession picks the row once EditSession is known.
  FillSessionChoices(-1);
  // An empty name means no session has been chosen yet, so the top line of the list, the most
  // recently used one, is offered.
  if (!CurrentSession.Name.empty()) EditSession.Assign(CurrentSession);
  else EditSession.LoadFromList(0);
  ShowSession();
  UpdateButtons();
  for (QToolButton* b : speedButtons_) b->setAutoRaise(FlatButtons);
  SessionChoices->setFocus();
}

// Reads the names again and refills the combo box, so that names_, its rows and the lines of
// SessionList have the same order. It must follow any change that adds, removes or reorders lines
// while the dialog stays open.
void TSessionSettings::FillSessionChoices(int select) {
  // The old value is put back at the end instead of false, because ShowSession and FormShow call
  // this while they are still loading themselves.
  const bool wasLoading = Loading;
  Loading = true;
  FillSessionNames(names_);
  SessionChoices->clear();
  SessionChoices->addItems(ToQt(names_));
  SessionChoices->setCurrentIndex(select);
  Loading = wasLoading;
}

// Makes the controls match EditSession and clears Modified. The buttons are left alone, so callers
// run UpdateButtons afterwards.
void TSessionSettings::ShowSession() {
  Loading = true;
  int index = FindName(names_, EditSession.Name);
  // A session whose name has no line, such as one removed from the list, is carried on as the
  // untitled session and stored, so that there is a row to select.
  if (index < 0) {
    EditSession.Name = std::string(kUntitledSession);
    index = StoreReporting(EditSession);
    FillSessionChoices(index);
  }
  SessionChoices->setCurrentIndex(index);

  // The bytes behind the texts are kept so that ApplyEdits can give back untouched paths and
  // filters exactly, even where converting them to QString loses something.
  shownLeft_ = EditSession.LeftFolder;
  shownRight_ = EditSession.RightFolder;
  shownFilters_ = EditSession.Filters;
  LeftPathEdit->setText(FromEngine(shownLeft_));
  RightPathEdit->setText(FromEngine(shownRight_));
  LeftKind->setCurrentIndex(static_cast<int>(EditSession.Kind.Left));
  RightKind->setCurrentIndex(static_cast<int>(EditSession.Kind.Right));
  Filters->setPlainText(JoinLines(shownFilters_));
  // Rules that no longer exist give -1, which leaves the box empty; ApplyEdits then falls back to
  // the default rules.
  RulesPick->setCurrentIndex(FindName(rulesNames_, EditSession.TextRules.Name));
  LeftTimeZoneEdit->setText(QString::number(EditSession.LeftTimeZone));
  RightTimeZoneEdit->setText(QString::number(EditSession.RightTimeZone));

  // Older and Newer can be shown as well, should a stored session hold them;
  // anything beyond shows as Any.
  const int filter = EditSession.DisplayFilter();
  // DisplayFilter() is 0 to 255, so only the upper end needs a test: 7 checks ShowNewerBtn, while
  // 9 checks ShowAnyBtn.
  filterGroup_->button(filter < 8 ? filter : 0)->setChecked(true);
  ExpandBtn->setChecked(EditSession.ExpandAll());
  BackupBtn->setChecked(EditSession.BackupBeforeCopy());
  GitIgnoreCheck->setChecked(EditSession.LeaveOutGitIgnored());

  Modified = false;
  Loading = false;
}

// Copies the controls into EditSession without storing it. A changed side or time zone makes the
// session untitled on the way, so callers set the name they want after this call, not before.
void TSessionSettings::ApplyEdits() {
  EditSession.SetSide(TSide::Left, EditedBytes(LeftPathEdit->text(), shownLeft_),
                      static_cast<TSideKind>(LeftKind->currentIndex()));
  EditSession.SetSide(TSide::Right, EditedBytes(RightPathEdit->text(), shownRight_),
                      static_cast<TSideKind>(RightKind->currentIndex()));

  const QString memo = Filters->toPlainText();
  std::vector<std::string> filters;
  // An untouched memo keeps the original bytes of all masks. Once a single character differs,
  // every line is converted from the text. For example "*.c", an empty line and "*.h" become three
  // entries, of which the empty one is dropped below.
  if (memo == JoinLines(shownFilters_)) {
    filters = shownFilters_;
  } else {
    for (const QString& line : memo.split(QLatin1Char('\n'))) filters.push_back(ToEngine(line));
  }
  // Empty lines are not stored, and a session without masks reads back as
  // "*.*": keep in use what will be read back.
  std::erase_if(filters, [](const std::string& f) { return f.empty(); });
  if (filters.empty()) filters.push_back("*.*");
  EditSession.Filters = filters;

  const int rules = RulesPick->currentIndex();
  // No choice means the default rules, as for a stored session.
  const std::string rulesName = rules >= 0 && rules < static_cast<int>(rulesNames_.size())
                                    ? rulesNames_[static_cast<size_t>(rules)]
                                    : std::string(kDefaultRulesName);
  // One stored string holds both the folder rules and the text rules, so both objects are read
  // from it. The name is set after loading and so is the one chosen here.
  const std::string stored = NamedRules.Value(rulesName);
  EditSession.FolderRules.LoadFromString(stored);
  EditSession.TextRules.LoadFromString(stored);
  EditSession.TextRules.Name = rulesName;

  for (TSide side : kSides) {
    int32_t hours = 0;
    // Text that is not a number counts as 0, and the rest is held to the range a session allows:
    // "abc" gives 0, "15" gives 12 and "-20" gives -12.
    if (!TryStrToInt(ToEngine(Pick(side, LeftTimeZoneEdit, RightTimeZoneEdit)->text()), hours))
      hours = 0;
    EditSession.SetTimeZone(side, std::clamp(hours, -12, 12));
  }

  // With Older (6) or Newer (7) checked, the session keeps the filter it had: one that held 6
  // still holds 6, and one that held 1 keeps 1. checkedId() is -1 when no button is checked.
  if (int filter = filterGroup_->checkedId(); filter >= 0 && filter < kStoredFilters)
    EditSession.SetDisplayFilter(filter);
  EditSession.SetExpandAll(ExpandBtn->isChecked());
  EditSession.SetBackupBeforeCopy(BackupBtn->isChecked());
  EditSession.SetLeaveOutGitIgnored(GitIgnoreCheck->isChecked());
  Modified = false;
}

// Switches the dialog between two states. Without edits the session list, New, Delete, OK and
// Cancel are open; with edits Use and Discard are, and Save too if the session has a name of its
// own. Handlers such as NewBtnClick and SessionChoicesPicked rely on this and do not ask about
// pending edits.
void TSessionSettings::UpdateButtons() {
  const bool clean = !Modified;
  for (QWidget* w : std::initializer_list<QWidget*>{SessionChoices, NewBtn, DeleteBtn, OKBtn, CancelBtn})
    w->setEnabled(clean);
  // The untitled session is kept through Use or given a name through Save As, so plain Save stays
  // shut for it.
  SaveBtn->setEnabled(Modified && EditSession.Name != kUntitledSession);
  UseBtn->setEnabled(Modified);
  DiscardBtn->setEnabled(Modified);
  SaveAsBtn->setEnabled(true);
  // Enter follows the state: it accepts the dialog when nothing changed, and otherwise uses the
  // edits as the untitled session.
  OKBtn->setDefault(clean);
  UseBtn->setDefault(!clean);
}

void TSessionSettings::keyPressEvent(QKeyEvent* event) {
  // Escape belongs to whichever of the two Cancel buttons is enabled: it
  // drops the edits while there are any, else it closes the dialog.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (DiscardBtn->isEnabled()) DiscardBtn->click();
    else if (CancelBtn->isEnabled()) CancelBtn->click();
    // The key stops here, since QDialog's own handling of Escape would close the dialog even with
    // edits pending.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Both accept() and reject() end here, so the startup choice is kept even when the dialog is
// cancelled. If writing it fails, the error is shown and the dialog still closes.
void TSessionSettings::done(int result) {
  AutoPick = SessionsOnStartup->isChecked();
  Reporting([] { ConfigIni().WriteBool("Directory Window", "AutoPick", AutoPick); });
  QDialog::done(result);
}

void TSessionSettings::ControlChanged() {
  // Without this test, showing a session would mark it as modified at once.
  if (Loading) return;
  Modified = true;
  UpdateButtons();
}

void TSessionSettings::SessionChoicesPicked(int index) {
  // Nothing is lost by loading over EditSession, because the list is disabled while edits are
  // pending.
  EditSession.LoadFromList(index);
  ShowSession();
  UpdateButtons();
}

// Lets the user choose a side's place in the way its kind needs. The kind is read from the combo
// box and not from EditSession, which does not have an unsaved change of kind. Each branch touches
// the text only if the choice differs, so choosing the same place again leaves the session
// unmodified.
void TSessionSettings::BrowseClick(TSide side) {
  QLineEdit* edit = Pick(side, LeftPathEdit, RightPathEdit);
  const auto kind = static_cast<TSideKind>(Pick(side, LeftKind, RightKind)->currentIndex());
  const QString sideName = side == TSide::Left ? QStringLiteral("Left") : QStringLiteral("Right");
  if (kind == TSideKind::Remote) {
    // The remotes rclone's configuration knows; the path on one is typed.
    QStringList names;
    for (const std::string& name : KnownRemotes()) names << FromEngine(name + ":");
    if (names.isEmpty()) {
      ShowMessage(MsgKind::Error,
                  "No remotes are configured.\r\rAdd one with \"rclone config\", then choose it "
                  "here.");
      return;
    }
    QInputDialog dlg(this);
    dlg.setObjectName(QStringLiteral("RemoteBrowse"));
    dlg.setWindowTitle(QStringLiteral("Select ") + sideName + QStringLiteral(" Remote"));
    dlg.setLabelText(QStringLiteral("&Remote:"));
    dlg.setComboBoxItems(names);
    const QString shown = edit->text();
    const qsizetype colon = shown.indexOf(QLatin1Char(':'));
    // Preselects the remote already named in the field: "box:docs/a" has its colon at 3, so "box:"
    // is selected if it is among the known ones.
    if (colon > 0 && names.contains(shown.left(colon + 1))) dlg.setTextValue(shown.left(colon + 1));
    // Choosing the remote the text already starts with keeps the typed path: "box:docs" stays when
    // "box:" is picked again. Another remote replaces the whole text, as the old path belonged to
    // the former one.
    if (dlg.exec() == QDialog::Accepted && !shown.startsWith(dlg.textValue())) {
      edit->setText(dlg.textValue());
      Modified = true;
    }
    UpdateButtons();
    edit->setFocus();
    return;
  }
  if (kind == TSideKind::Revision) {
    // The repository is browsed for; the revision after "@" stays, HEAD for
    // a new one.
    const QString shown = edit->text();
    // The last "@" is taken because a folder name may contain one itself: "/src/a@b@v1" splits
    // into "/src/a@b" and "@v1".
    const qsizetype at = shown.lastIndexOf(QLatin1Char('@'));
    TFolderBrowse browse;
    browse.Title = QStringLiteral("Select ") + sideName + QStringLiteral(" Repository");
    browse.Directory = at > 0 ? shown.left(at) : shown;
    if (browse.Execute(this)) {
      // The tail still includes its "@": with "/src/a@v1" shown and "/src/b" chosen, the place
      // becomes "/src/b@v1". Without a revision, "/src/a" becomes "/src/a@HEAD", which counts as a
      // change even when the same folder is chosen.
      const QString place = browse.Directory + (at > 0 ? shown.mid(at) : QStringLiteral("@HEAD"));
      if (place != shown) {
        edit->setText(place);
        Modified = true;
      }
    }
    UpdateButtons();
    edit->setFocus();
    return;
  }
  if (kind == TSideKind::Snapshot || kind == TSideKind::Archive) {
    QFileDialog dlg(this, QStringLiteral("Select ") + sideName +
                              (kind == TSideKind::Snapshot ? QStringLiteral(" Snapshot File")
                                                           : QStringLiteral(" Archive")));
    dlg.setObjectName(kind == TSideKind::Snapshot ? QStringLiteral("SnapshotBrowse")
                                                  : QStringLiteral("ArchiveBrowse"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    const QFileInfo shown(edit->text());
    // The dialog opens where the present file lies, but only if that folder still exists;
    // otherwise it starts at its own default place.
    if (!edit->text().isEmpty() && shown.absoluteDir().exists()) dlg.setDirectory(shown.absolutePath());
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() &&
        dlg.selectedFiles().first() != edit->text()) {
      edit->setText(dlg.selectedFiles().first());
      Modified = true;
    }
    UpdateButtons();
    edit->setFocus();
    return;
  }
  TFolderBrowse browse;
  browse.Title = side == TSide::Left ? QStringLiteral("Select Left Base Folder")
                                     : QStringLiteral("Select Right Base Folder");
  browse.Directory = edit->text();
  if (browse.Execute(this) && browse.Directory != edit->text()) {
    edit->setText(browse.Directory);
    Modified = true;
  }
  UpdateButtons();
  edit->setFocus();
}

void TSessionSettings::AllFilesBtnClick() {
  // Replaces all masks in the memo, not just adding one; the session itself changes only when the
  // edits are applied.
  Filters->setPlainText(QStringLiteral("*.*"));
  Modified = true;
  RulesPick->setFocus();
  UpdateButtons();
}

void TSessionSettings::SaveBtnClick() {
  // Applying renames a session whose folder changed; Save keeps the name.
  const std::string name = EditSession.Name;
  ApplyEdits();
  EditSession.Name = name;
  StoreReporting(EditSession);
  UpdateButtons();
}

void TSessionSettings::SaveAsBtnClick() {
  TSaveSession ask(names_, this);
  // Leaving here keeps the edits pending, because nothing has been applied yet.
  if (ask.exec() != QDialog::Accepted) return;
  std::string name = ToEngine(ask.SessionNameEdit->currentText().trimmed());
  // "=" would end the name in the session's line.
  std::replace(name.begin(), name.end(), '=', '-');
  // Tested again after the conversion, since a session with an empty name would read as "none
  // chosen yet".
  if (name.empty()) return;
  ApplyEdits();
  EditSession.Name = name;
  // A new name adds a line, so the choices are refilled and its row selected.
  FillSessionChoices(StoreReporting(EditSession));
  UpdateButtons();
  SessionChoices->setFocus();
}

void TSessionSettings::UseBtnClick() {
  ApplyEdits();
  EditSession.Name = std::string(kUntitledSession);
  // The list may have gained the untitled line: keep the choices in step
  // with it, since Delete works on the one chosen.
  FillSessionChoices(StoreReporting(EditSession));
  UpdateButtons();
  OKBtnClick();
}

void TSessionSettings::OKBtnClick() {
  // The check runs on a copy, so that cancelling it leaves the dialog exactly
  // as the user had it.
  TSession checked = EditSession;
  if (checked.ValidateFolders() == TFolderCheck::Cancelled) return;
  // A replacement folder given during the check reaches the session only through this copy.
  EditSession.Assign(checked);
  CurrentSession.Assign(EditSession);
  // Moving the line changes the list in memory only, so the save has to come after it. If that
  // save fails, the error is shown and the dialog is still accepted with the chosen session.
  CurrentSession.MoveToTop();
  Reporting([] { SaveSessionList(); });
  accept();
}

void TSessionSettings::DiscardBtnClick() {
  // EditSession is untouched until ApplyEdits runs, so showing it again is enough to undo the
  // edits.
  ShowSession();
  UpdateButtons();
}

// Only the name changes: folders, filters and rules of the session shown carry over as a starting
// point. The controls already show them, so ShowSession is not needed.
void TSessionSettings::NewBtnClick() {
  EditSession.Name = std::string(kUntitledSession);
  FillSessionChoices(StoreReporting(EditSession));
  UpdateButtons();
  LeftPathEdit->setFocus();
}

void TSessionSettings::DeleteBtnClick() {
  const int index = SessionChoices->currentIndex();
  // The row is -1 when nothing is selected.
  if (index < 0 || index >= static_cast<int>(names_.size())) return;
  const std::string name = names_[static_cast<size_t>(index)];
  if (ShowMessage(MsgKind::Confirmation, "Delete the \"" + name + "\" session?", MsgButtons::YesNo) !=
      Answer::Yes)
    return;
  // The chosen row is preferred while it still carries the name, so that among lines of equal name
  // the chosen one goes. Only if the list no longer matches the row is the line looked up by name.
  const int line = index < SessionList.Count() && SessionList.Name(index) == name
                       ? index
                       : SessionList.IndexOfName(name);
  if (line >= 0) SessionList.Delete(line);
  if (SessionList.Empty()) SessionList.Add(std::string(kUntitledSession) + "=././*.*");
  Reporting([] { SaveSessionList(); });
  FillSessionChoices(0);
  EditSession.LoadFromList(0);
  ShowSession();
  UpdateButtons();
}

// Asks for a session name, either typed or picked from the existing ones. It only collects the
// text; the caller reads SessionNameEdit after exec(), trims it and stores the session.
TSaveSession::TSaveSession(const std::vector<std::string>& names, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Save Session"));
  SessionNameEdit = new QComboBox(this);
  SessionNameEdit->setObjectName(QStringLiteral("SessionNameEdit"));
  SessionNameEdit->setEditable(true);
  // Keeps Enter from adding the typed text to the list as a new entry.
  SessionNameEdit->setInsertPolicy(QComboBox::NoInsert);
  // No completion: Enter after a prefix of another name must not save over it.
  SessionNameEdit->setCompleter(nullptr);
  SessionNameEdit->addItems(ToQt(names));
  // Adding items selects the first one, so the selection and text are cleared; otherwise the first
  // session's name would be offered for overwriting.
  SessionNameEdit->setCurrentIndex(-1);
  SessionNameEdit->setEditText(QString());
  SessionNameEdit->setMinimumContentsLength(28);
  auto* label = new QLabel(QStringLiteral("Save current settings as:"), this);
  label->setBuddy(SessionNameEdit);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  OKBtn->setDefault(true);
  // A session needs a name: "" is the "nothing chosen yet" of the folder window.
  OKBtn->setEnabled(false);
  // Blanks alone do not count as a name, matching the trimming the caller does: "  " keeps OK
  // shut, " a " opens it.
  connect(SessionNameEdit, &QComboBox::editTextChanged, this,
          [this](const QString& text) { OKBtn->setEnabled(!text.trimmed().isEmpty()); });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* top = new QVBoxLayout(this);
  top->addWidget(label);
  top->addWidget(SessionNameEdit);
  top->addLayout(buttons);
  SessionNameEdit->setFocus();
  FitCaption(this);
}

}  // namespace qv::gui
