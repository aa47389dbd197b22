/*
 * Builds the folder window, loads and stores its settings, and carries the session through to the
 * screen. RefreshComparison copies CurrentSession into TreeCompare and opens the root; the model
 * and delegate then show the rows, while headers, legend and status bar are worked out from the
 * same data. ActiveSide, ContextRow and `paint_` are shared with the commands, which finish by
 * calling UpdateCommands. The first show runs FormShow for the settings and then, from the event
 * loop, FormActivate, which picks what to compare.
 */
#include "mainwin/gui/MainForm.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "cli/core/Startup.h"
#include "folders/core/EntryCompare.h"
#include "folders/core/SnapshotSide.h"
#include "help/gui/Help.h"
#include "mainwin/gui/CutoffDlg.h"
#include "platform/FileTime.h"
#include "platform/Paths.h"
#include "session/core/Session.h"
#include "session/gui/SessionSettings.h"
#include "shell/core/Globals.h"
#include "shell/core/IniFile.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"
#include "shell/core/Switches.h"
#include "shell/gui/GuiProcs.h"
#include "shell/gui/QtPrompt.h"
#include "sides/core/Sides.h"

namespace qv::gui {

namespace {

// The settings section that ReadSettings and WriteSettings share; with another name, settings
// already stored would no longer be found.
const char* const kSection = "Directory Window";

// The folder holding an entry, as the header shows it.
std::string FolderOf(const TEntry* e) {
  // The root has no parent, so its own path is shown.
  return e->Parent ? AddBackslash(FullPath(e->Parent)) : AddBackslash(FullPath(e));
}

// A flat header button that shows when it has the focus: the style draws no
// focus for an auto-raised tool button, so Tab would seem to lose the focus.
class TFocusToolButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  // The button draws itself first and the frame goes on top. The rectangle is one pixel smaller
  // each way because drawRect puts its right and bottom lines just outside the size given: 21 by
  // 17 fills a button of 22 by 18.
  void paintEvent(QPaintEvent* e) override {
    QToolButton::paintEvent(e);
    if (!hasFocus()) return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

}  // namespace

// One side's strip above the list: browse button, path, time zone button. The buttons have fixed
// sizes and the path takes the remaining width, which UpdateHeaders uses to shorten the text.
THeader::THeader(TSide side, QWidget* parent) : QFrame(parent), Side(side) {
  const bool left = side == TSide::Left;
  setObjectName(left ? QStringLiteral("Header1") : QStringLiteral("Header2"));
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  setAutoFillBackground(true);
  Browse = new TFocusToolButton(this);
  Browse->setObjectName(left ? QStringLiteral("Browse1") : QStringLiteral("Browse2"));
  Browse->setAutoRaise(true);
  Browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  Browse->setToolTip(left ? QStringLiteral("Select left base folder")
                          : QStringLiteral("Select right base folder"));
  Browse->setFixedSize(22, 18);
  Text = new QLabel(this);
  // A path may contain characters such as < and &, which automatic detection could take for
  // markup.
  Text->setTextFormat(Qt::PlainText);
  TimeZoneAdjust = new TFocusToolButton(this);
  TimeZoneAdjust->setObjectName(left ? QStringLiteral("TimeZoneAdjust1")
                                     : QStringLiteral("TimeZoneAdjust2"));
  TimeZoneAdjust->setAutoRaise(true);
  TimeZoneAdjust->setFixedSize(41, 18);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(2);
  row->addWidget(Browse);
  row->addWidget(Text, 1);
  row->addWidget(TimeZoneAdjust);
}

// Marks the active side. The colours come from the application's palette, not the header's own,
// which an earlier call has already changed; switching off therefore gives the ordinary button
// colours back.
void THeader::SetHighlight(bool on) {
  QPalette pal = palette();
  const QPalette& app = QApplication::palette();
  pal.setColor(QPalette::Window, on ? app.color(QPalette::Highlight) : app.color(QPalette::Button));
  pal.setColor(QPalette::WindowText,
               on ? app.color(QPalette::HighlightedText) : app.color(QPalette::ButtonText));
  pal.setColor(QPalette::ButtonText,
               on ? app.color(QPalette::HighlightedText) : app.color(QPalette::ButtonText));
  setPalette(pal);
  // The path and the time zone button get the palette too, so that their text changes together
  // with the background behind them.
  Text->setPalette(pal);
  TimeZoneAdjust->setPalette(pal);
}

// The painter lives only as long as this call, so slots of Paint have to be connected directly; a
// queued one would receive a painter that is gone.
void TPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  emit Paint(p);
}

void TPaintBox::mouseDoubleClickEvent(QMouseEvent*) { emit DoubleClicked(); }

// Creates the controls from top to bottom and then connects them. Settings are not read here but
// at the first show, and no folder is compared before FormActivate.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Quorva Compare"));
  SetHelpContext(this, kHelpFolderWindow);
  InstallHelpKey(this);
  resize(640, 451);
  setAcceptDrops(true);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  MainToolbar = new TToolbarControl(QStringLiteral("MainToolbar"), this);
  // The actions have to exist before the toolbar here and the menus and popups further down, which
  // all present them.
  CreateCommands();
  CreateToolbar();
  auto* bevel1 = new QFrame(central);
  bevel1->setObjectName(QStringLiteral("Bevel1"));
  bevel1->setFrameShape(QFrame::HLine);
  bevel1->setFrameShadow(QFrame::Sunken);
  column->addWidget(bevel1);

  HeaderPanel = new QWidget(central);
  HeaderPanel->setObjectName(QStringLiteral("HeaderPanel"));
  auto* headers = new QHBoxLayout(HeaderPanel);
  headers->setContentsMargins(1, 1, 1, 1);
  headers->setSpacing(4);
  Header1 = new THeader(TSide::Left, HeaderPanel);
  Header2 = new THeader(TSide::Right, HeaderPanel);
  headers->addWidget(Header1, 1);
  headers->addWidget(Header2, 1);
  column->addWidget(HeaderPanel);

  ListBox = new QListView(central);
  ListBox->setObjectName(QStringLiteral("ListBox"));
  ListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Lets the list measure one row and use its height for all, which matters with very many rows.
  ListBox->setUniformItemSizes(true);
  ListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  model_ = new TPairListModel(TreeCompare, this);
  delegate_ = new TPairDelegate(TreeCompare, paint_, this);
  // Setting the model gives the list a new selection model, so the connections to selectionModel()
  // below must come after this line.
  ListBox->setModel(model_);
  ListBox->setItemDelegate(delegate_);
  column->addWidget(ListBox, 1);

  Legend = new QFrame(central);
  Legend->setObjectName(QStringLiteral("Legend"));
  Legend->setFrameShape(QFrame::Panel);
  Legend->setFixedHeight(21);
  auto* legendRow = new QHBoxLayout(Legend);
  legendRow->setContentsMargins(1, 1, 1, 1);
  legendRow->addWidget(new QLabel(QStringLiteral("   Legend:"), Legend));
  LegendBox = new TPaintBox(Legend);
  LegendBox->setObjectName(QStringLiteral("LegendBox"));
  LegendBox->setAutoFillBackground(true);
  // The box is filled with the Base colour before Paint is emitted; LegendBoxPaint chooses
  // readable text colours against that same role.
  LegendBox->setBackgroundRole(QPalette::Base);
  legendRow->addWidget(LegendBox, 1);
  column->addWidget(Legend);

  Statusbar = new TPaintBox(central);
  Statusbar->setObjectName(QStringLiteral("Statusbar"));
  Statusbar->setFixedHeight(21);
  column->addWidget(Statusbar);
  setCentralWidget(new TToolbarDock(MainToolbar, central, this));
  CreateMenus();
  CreatePopups();
  // Both are needed: key presses go to the list, mouse presses to its viewport.
  ListBox->installEventFilter(this);
  ListBox->viewport()->installEventFilter(this);
  for (THeader* h : {Header1, Header2}) {
    h->installEventFilter(this);
    h->Text->installEventFilter(this);
    connect(h->Browse, &QToolButton::clicked, this, [this, h] {
      // BrowseClick works on ActiveSide, so the side is switched first.
      ActiveSide = h->Side;
      UpdateHeaders();
      Run([this] { BrowseClick(); });
    });
    connect(h->TimeZoneAdjust, &QToolButton::clicked, this,
            [this, h] { Run([this, h] { TimeZoneBtnClick(h->Side); }); });
  }
  connect(ListBox, &QListView::doubleClicked, this, [this] { Run([this] { ListBoxDblClick(); }); });

  connect(LegendBox, &TPaintBox::Paint, this, [this](QPainter& p) { LegendBoxPaint(p); });
  connect(Statusbar, &TPaintBox::Paint, this, [this](QPainter& p) { StatusbarPaint(p); });
  connect(LegendBox, &TPaintBox::DoubleClicked, this, [this] { Run([this] { SetCutoffTimeClick(); }); });
  // Rows leaving the list during an operation change the selection row by
  // row; the command runs UpdateCommands once when it is done.
  connect(ListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!listSuspended_) UpdateCommands();
  });
  connect(ListBox->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // Keeps ContextRow in step when the keyboard moves the current row, so Space and other
            // one-row commands find the right entry. It becomes -1 when no row is current.
            ContextRow = current.row();
            UpdateHeaders();
          });
  connect(model_, &TPairListModel::SuspendChanged, this, [this](bool suspended) {
    // The flag changes before the selection is kept or restored. Restoring therefore happens with
    // the flag off, and the change it causes updates the commands in the usual way. Painting is
    // off in between, so half-changed rows are not drawn.
    listSuspended_ = suspended;
    if (suspended) KeepSelection();
    else RestoreSelection();
    ListBox->setUpdatesEnabled(!suspended);
  });
  // The window's own controls go dark during a long operation; the dialogs
  // it owns (the summary window, questions asked meanwhile) must not.
  connect(model_, &TPairListModel::EnabledChanged, this, [this](bool on) {
    centralWidget()->setEnabled(on);
    menuBar()->setEnabled(on);
  });
  // Queued so that the settings dialog opens from the event loop, after FormActivate has returned,
  // and not inside it.
  connect(this, &TMainForm::SessionSettingsRequested, this, &TMainForm::SessionBtnClick,
          Qt::QueuedConnection);
  // Twice a second TimerTimer looks whether a status count was broken off and has to be done
  // again.
  Timer.setInterval(500);
  connect(&Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  Timer.start();

  // A first start uses the screen rather than the design's small size.
  if (!ApplyWindowPos(this, ConfigIni().ReadString(kSection, "WindowPos", "")))
    PlaceOnScreen(this, 2.0 / 3.0);
}

TMainForm::~TMainForm() = default;

void TMainForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Show events also come when the window is shown again later; the set-up belongs to the first
  // one only.
  if (shown_) return;
  shown_ = true;
  FormShow();
  // The first activation acts once the window is up.
  QTimer::singleShot(0, this, [this] { FormActivate(); });
}

// Loads the window's settings, with a default for each key that is not stored. It needs the
// actions to exist, since several settings live only in their check marks.
void TMainForm::ReadSettings() {
  TIniFile ini = ConfigIni();
  AutoPick = ini.ReadBool(kSection, "AutoPick", true);
  TreeCompare.ShowHidden = ini.ReadBool(kSection, "ShowHidden", false);
  TreeCompare.ShowFolders = ini.ReadBool(kSection, "Subdirectories", true);
  ShowArchive = ini.ReadBool(kSection, "ShowArchive", false);
  TimeButtons = ini.ReadBool(kSection, "TimeButtons", false);
  ColorSpots = ini.ReadBool(kSection, "ColorSpots", true);
  ShowToolbar1->setChecked(ini.ReadBool(kSection, "Toolbar", true));
  ShowLegend1->setChecked(ini.ReadBool(kSection, "Legend", true));
  ShowStatusbar1->setChecked(ini.ReadBool(kSection, "Statusbar", true));
  MakeBackups1->setChecked(ini.ReadBool(kSection, "MakeBackups", false));
  ConfirmCopy = ini.ReadBool(kSection, "ConfirmCopy", true);

  TStoredFont font;
  StrToFont(ini.ReadString(kSection, "Font", "MS Sans Serif;8"), font);
  ListBox->setFont(ToQFont(font));
  paint_.Colors.Font = font.Color;
  paint_.Colors.Newer = static_cast<uint32_t>(ini.ReadInteger(kSection, "NewerColor", 255));
  paint_.Colors.Older = static_cast<uint32_t>(ini.ReadInteger(kSection, "OlderColor", 8421504));
  paint_.Colors.OlderThan = static_cast<uint32_t>(ini.ReadInteger(kSection, "OlderThanColor", 8421376));
  paint_.Colors.SingleSide =
      static_cast<uint32_t>(ini.ReadInteger(kSection, "SingleSideColor", 16711680));
  // The delegate's paint settings repeat these two options; ApplyOptions does the same after a
  // change.
  paint_.ColorSpots = ColorSpots;
  paint_.ShowArchive = ShowArchive;

  // The starting point before the stored text is read: empty keeps the earliest cutoff switched
  // on, "0" switches the cutoff off, and anything else is parsed as a time. WriteSettings stores
  // the same forms.
  TreeCompare.CutoffTime = EarliestCutoffTime();
  TreeCompare.CutoffDisabled = false;
  std::string cutoff = ini.ReadString(kSection, "Cutoff", "");
  if (cutoff == "0") {
    TreeCompare.CutoffDisabled = true;
  } else if (!cutoff.empty()) {
    try {
      TreeCompare.CutoffTime = ParseFileTime(cutoff);
    } catch (const std::exception&) {
      // An unreadable cutoff keeps the earliest one.
    }
  }
  SetCutoffTime1->setText(CutoffMenuCaption(TreeCompare));
  BuildOpenWithMenus();
  // From here on WriteSettings may store; before, it would overwrite the stored values with the
  // controls' initial ones.
  SettingsLoaded = true;
}

void TMainForm::WriteSettings() {
  if (!SettingsLoaded) return;
  try {
    TIniFile ini = ConfigIni();
    ini.WriteString(kSection, "WindowPos", WindowPosOf(this));
    ini.WriteBool(kSection, "MakeBackups", MakeBackups1->isChecked());
    ini.WriteBool(kSection, "Toolbar", ShowToolbar1->isChecked());
    ini.WriteBool(kSection, "Statusbar", ShowStatusbar1->isChecked());
    ini.WriteBool(kSection, "Legend", ShowLegend1->isChecked());
    ini.WriteString(kSection, "Cutoff",
                    TreeCompare.CutoffDisabled ? "0" : FormatFileTime(TreeCompare.CutoffTime));
  } catch (const EIniFileError& e) {
    // A failed write is reported and nothing more, so the window still closes.
    ShowError(e.what());
  }
}

// Settings come before the filter, buttons and commands that depend on them. No session is loaded
// yet, so ApplyDisplayFilter stores the filter without building a list.
void TMainForm::FormShow() {
  RebuildRecentSessions();
  ReadSettings();
  ListBox->setFont(ListBox->font());
  // The sort order is not among the stored settings; each start begins by name, and the check
  // marks are set to match.
  TreeCompare.SortOrder = TSortOrder::Name;
  for (int i = 0; i < 4; ++i) SortBy1[i]->setChecked(i == 0);
  ActiveSide = TSide::Left;
  paint_.Link = {};
  ApplyDisplayFilter();
  ApplyFlatButtons();
  UpdateCommands();
  ListBox->setFocus();
}

// The qualifier is needed: inside the class the bare name finds this member, which takes no
// argument.
void TMainForm::ApplyFlatButtons() { gui::ApplyFlatButtons(MainToolbar); }

// The current look as one value for the options, which ApplyOptionsLook takes back. Background
// only goes out and is not read on the way back.
TMainWindowLook TMainForm::OptionsLook() const {
  TMainWindowLook look;
  look.ShowArchive = ShowArchive;
  look.ColorSpots = ColorSpots;
  look.ListFont = ListBox->font();
  look.Colors = paint_.Colors;
  look.Background = ListBox->palette().color(QPalette::Base);
  return look;
}

void TMainForm::ApplyOptionsLook(const TMainWindowLook& look, bool compareAgain) {
  ShowArchive = look.ShowArchive;
  ColorSpots = look.ColorSpots;
  ListBox->setFont(look.ListFont);
  paint_.Colors = look.Colors;
  ApplyOptions(compareAgain);
}

// Comparing again is left to the caller's choice, as colours and fonts need only a repaint. The
// paint settings are updated before the list and the legend are redrawn.
void TMainForm::ApplyOptions(bool compareAgain) {
  paint_.ColorSpots = ColorSpots;
  paint_.ShowArchive = ShowArchive;
  if (compareAgain) RefreshComparison();
  BuildOpenWithMenus();
  ApplyFlatButtons();
  ListBox->viewport()->update();
  LegendBox->update();
}

// Makes the session at `index` current but compares nothing; callers follow with UpdateCaption and
// RefreshComparison. Moving it to the top shifts the list, so `index` must not be used for this
// session afterwards.
void TMainForm::LoadSession(int index) {
  CurrentSession.LoadFromList(index);
  // The scratch session seeded at the first start names "." on both sides:
  // the folder the program was started in, made absolute for every later
  // dialog and header.
  if (CurrentSession.Name == kUntitledSession)
    for (std::string* folder : {&CurrentSession.LeftFolder, &CurrentSession.RightFolder})
      if (!folder->empty() && folder->front() != '/') *folder = platform::AbsolutePath(*folder);
  CurrentSession.MoveToTop();
  RebuildRecentSessions();
}

// Chooses the first comparison, once: a session named at the start, two folders given there, the
// settings dialog when AutoPick is on, or else the session at the top of the list.
void TMainForm::FormActivate() {
  if (!firstActivation_) return;
  firstActivation_ = false;
  if (StartMode.Kind == TStartKind::Session) {
    LoadSession(StartMode.Session);
    UpdateCaption();
    UpdateFilterButtons();
    RefreshComparison();
    if (CurrentSession.ExpandAll()) ExpandBtnClick();
  } else if (StartMode == kStartFolders) {
    // Clearing comes first, as it would wipe the option and sides set below.
    CurrentSession.Clear();
    CurrentSession.SetLeaveOutGitIgnored(HasOption(CommandOptions, "gitignore"));
    // Either path may be a snapshot file or an archive, told by its content,
    // a revision or a remote.
    for (TSide side : kSides) {
      const std::string& given = side == TSide::Left ? FirstParam : SecondParam;
      const std::string path = AbsolutePlace(given);
      // A side left out on the command line stays an empty folder and is not examined for its
      // kind.
      CurrentSession.SetSide(side, path, path.empty() ? TSideKind::Folder : KindOfPlace(path));
    }
    UpdateCaption();
    RefreshComparison();
  } else if (AutoPick) {
    // Nothing is compared yet; SessionBtnClick does that if the dialog is accepted.
    emit SessionSettingsRequested();
  } else {
    LoadSession(0);
    UpdateCaption();
    RefreshComparison();
  }
  ListBox->setFocus();
}

void TMainForm::SessionBtnClick() {
  TSessionSettings dlg(this);
  if (dlg.exec() == QDialog::Accepted) {
    UpdateCaption();
    UpdateFilterButtons();
    RefreshComparison();
    if (CurrentSession.ExpandAll()) ExpandBtnClick();
  }
  // Runs after Cancel as well, so the menu matches the list however the dialog ended.
  RebuildRecentSessions();
}

// Reads both sides afresh from CurrentSession. Filters, rules and time zones are handed over
// before the bases are set and the root is opened, so that the reading uses them. Without a
// session name it does nothing.
void TMainForm::RefreshComparison() {
  if (CurrentSession.Name.empty()) return;
  // Override cursors stack, so each needs its own restore; a return added between here and the end
  // would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TreeCompare.Filters = CurrentSession.Filters;
  TreeCompare.LeaveOutGitIgnored = CurrentSession.LeaveOutGitIgnored();
  TreeCompare.Criteria = CurrentSession.FolderRules;
  TreeCompare.TextRules = CurrentSession.TextRules;
  TreeCompare.LeftTimeZone = CurrentSession.LeftTimeZone;
  TreeCompare.RightTimeZone = CurrentSession.RightTimeZone;
  TreeCompare.SetBases(CurrentSession.LeftFolder, CurrentSession.RightFolder);
  // A side that cannot be opened is reported and the loop goes on, so the other side is still
  // opened and listed.
  for (TSide side : kSides) {
    std::string error;
    if (!OpenSideOfKind(TreeCompare, side, CurrentSession.Kind[side], error))
      ShowMessage(MsgKind::Error, error);
  }
  UpdateFreeSpace();
  // The link and the pair waiting for a recheck belong to the old comparison; both are dropped
  // before new pairs are made.
  paint_.Link = {};
  pendingRefreshPair_ = 0;
  TreeCompare.ExpandPair(TreeCompare.Root.get());
  UpdateCommands();
  SelectRightNewer = false;
  UpdateTimeZoneButtons();
  FormResize();
  QApplication::restoreOverrideCursor();
}

// Kept in members because the status texts are rebuilt with each selection change, which should
// not ask the disks every time.
void TMainForm::UpdateFreeSpace() {
  LeftFreeSpace = DiskFreeBytes(CurrentSession.LeftFolder);
  RightFreeSpace = DiskFreeBytes(CurrentSession.RightFolder);
}

void TMainForm::InvalidateRow(int row) {
  if (row >= 0 && row < model_->rowCount()) model_->RowChanged(row);
}

void TMainForm::UpdateCaption() { setWindowTitle(FromEngine(WindowCaption(CurrentSession.Name))); }

// Shows each side's base folder or, with a selection, the folder holding the current row's entry.
// On an orphan row the side without an entry keeps showing its base.
void TMainForm::UpdateHeaders() {
  std::string left = AddBackslash(CurrentSession.LeftFolder);
  std::string right = AddBackslash(CurrentSession.RightFolder);
  if (ListBox->selectionModel()->hasSelection()) {
    if (TEntryCompare* pair = model_->Pair(ListBox->currentIndex().row())) {
      if (pair->Left) left = FolderOf(pair->Left);
      if (pair->Right) right = FolderOf(pair->Right);
    }
  }
  for (THeader* h : {Header1, Header2}) {
    std::string text = h->Side == TSide::Left ? left : right;
    text = SideCaption(TreeCompare, h->Side, text);
    QFontMetrics fm(h->Text->font());
    // Shortened at the left, so the end of a long path stays readable; the tooltip has it whole.
    // The width can be below 6 before the first layout, hence the floor of 0. FormResize calls
    // here because the result depends on the width.
    h->Text->setText(fm.elidedText(FromEngine(text), Qt::ElideLeft, std::max(0, h->Text->width() - 6)));
    h->Text->setToolTip(FromEngine(text));
    h->SetHighlight(ActiveSide == h->Side);
  }
}

void TMainForm::UpdateTimeZoneButtons() {
  for (THeader* h : {Header1, Header2}) {
    int hours = CurrentSession.GetTimeZone(h->Side);
    // With TimeButtons off, a button appears only for a side that has an offset.
    h->TimeZoneAdjust->setVisible(hours != 0 || TimeButtons);
    h->TimeZoneAdjust->setText(FromEngine(TimeZoneCaption(hours)));
  }
}

// Counts files and bytes per side, over the selected rows or, with none selected, over all file
// rows. Long counts let messages through, and those can change the selection and lead back here.
// The inner call then only asks for a restart, the outer one gives up, and the timer begins again.
void TMainForm::UpdateStatusTexts() {
  if (statusBusy_ != 0) {
    statusRestart_ = true;
    return;
  }
  ++statusBusy_;
  TSides<TSideTotals> sides;
  QItemSelectionModel* sel = ListBox->selectionModel();
  const bool selection = sel->hasSelection();
  const int rows = TreeCompare.Display.Count();
  bool abandoned = false;
  for (int i = 0; i < rows; ++i) {
    TEntryCompare* pair = TreeCompare.Display.Row(i);
    // Folder pairs add nothing; their files count through their own rows while these are listed.
    if (!pair->IsFolderPair() && (!selection || sel->isRowSelected(i, {}))) {
      for (TSide s : kSides) {
        const TEntry* e = pair->Entry(s);
        if (!e) continue;
        ++sides[s].Count;
        sides[s].Bytes += static_cast<double>(e->Size);
      }
    }
    // Letting messages through on every row would cost more than the count.
    if ((i & 1023) == 1023) {
      // Reached at rows 1023, 2047 and so on, so a list of up to 1023 rows is counted without
      // interruption.
      Prompt().ProcessMessages();
      // A changed number of rows means that `rows` no longer fits the list, and the sums so far
      // may mix old and new pairs.
      if (statusRestart_ || rows != TreeCompare.Display.Count()) {
        abandoned = true;
        statusRestart_ = true;
        break;
      }
    }
  }
  // A count that was broken off leaves the previous texts standing until the timer has repeated
  // it.
  if (!abandoned) {
    leftStatus_ = SideStatusText(CurrentSession.LeftFolder, sides.Left.Count, sides.Left.Bytes,
                                 LeftFreeSpace, selection);
    rightStatus_ = SideStatusText(CurrentSession.RightFolder, sides.Right.Count, sides.Right.Bytes,
                                  RightFreeSpace, selection);
    if (ReliesOnWeakChecksum(TreeCompare, TSide::Left)) leftStatus_ += kWeakChecksumStatus;
    if (ReliesOnWeakChecksum(TreeCompare, TSide::Right)) rightStatus_ += kWeakChecksumStatus;
    Statusbar->update();
  }
  --statusBusy_;
}

void TMainForm::TimerTimer() {
  // A tick can arrive while a count is letting messages through; the request then waits for a
  // later tick.
  if (!statusRestart_ || statusBusy_ != 0) return;
  statusRestart_ = false;
  UpdateStatusTexts();
}

void TMainForm::LegendBoxPaint(QPainter& p) {
  p.setFont(ListBox->font());
  QFontMetrics fm(p.font());
  const QRect r = LegendBox->rect();
  int x = r.left() + 10;
  // The vertical middle; the colour square is 7 high and starts 3 above it.
  const int cm = (r.top() + r.bottom()) / 2;
  struct Item {
    QString text;
    QColor color;
  };
  // In the colours the rows are drawn in: the list font's own, or the
  // palette's text colour, for matching files; the status colours made
  // readable on the box.
  const QPalette& pal = LegendBox->palette();
  const QColor base = pal.color(QPalette::Base);
  std::vector<Item> items{
      {QStringLiteral("Matching files"),
       StoredFontColor(paint_.Colors.Font, ListBox->palette().color(QPalette::Text))},
      {QStringLiteral("Newer files"), ToQColor(paint_.Colors.Newer)},
      {QStringLiteral("Older files"), ToQColor(paint_.Colors.Older)},
  };
  // The cutoff entry is left out when the cutoff is off.
  if (!TreeCompare.CutoffDisabled)
    items.push_back({QStringLiteral("Older than ") + FromEngine(FormatFileTime(TreeCompare.CutoffTime)),
                     ToQColor(paint_.Colors.OlderThan)});
  items.push_back({QStringLiteral("Orphaned files"), ToQColor(paint_.Colors.SingleSide)});
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    p.setPen(pal.color(QPalette::Text));
    p.setBrush(it.color);
    p.drawRect(x + 2, cm - 3, 6, 7);
    // The square shows the colour as chosen. The first text is in the list's own text colour and
    // is taken as it is; the others are adjusted to be readable on the background.
    p.setPen(i == 0 ? it.color : StatusColorOn(it.color, base));
    p.drawText(QRect(x + 12, r.top(), fm.horizontalAdvance(it.text) + 2, r.height()),
               Qt::AlignVCenter | Qt::AlignLeft, it.text);
    // The 25 covers the 12 before the text and a gap of 13: a text 80 wide runs from x + 12 to x +
    // 92, and the next item starts at x + 105.
    x += fm.horizontalAdvance(it.text) + 25;
  }
}

// Takes the list's viewport width rather than the bar's own, since a scroll bar makes the two
// differ and the halves should line up with the list's columns.
void TMainForm::StatusbarPaint(QPainter& p) {
  PaintPathHeaders(p, Statusbar->rect(), ListBox->viewport()->width(), FromEngine(leftStatus_), false,
                   FromEngine(rightStatus_), palette());
}

void TMainForm::FormResize() {
  UpdateHeaders();
  ListBox->viewport()->update();
  Statusbar->update();
}

void TMainForm::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  FormResize();
}

void TMainForm::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // A pair opened in an external application is read again on return.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && pendingRefreshPair_) {
    // The serial is cleared as it is read, so another activation during the recheck does not start
    // a second one.
    if (TEntryCompare* pair = ShownPair(TreeCompare, std::exchange(pendingRefreshPair_, 0)))
      Run([pair] { TreeCompare.RecheckPair(pair); });
  }
}

// The settings are written while the window still has its position and controls. The close is
// accepted even if writing failed.
void TMainForm::closeEvent(QCloseEvent* e) {
  WriteSettings();
  e->accept();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* e) {
  // Any link is accepted here; dropEvent then keeps only those that name local files.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e) {
  QStringList paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths << u.toLocalFile();
  // With no local file among them the list is empty and DropFolders changes nothing.
  DropFolders(paths, e->position().toPoint());
  e->acceptProposedAction();
}

// Makes the dropped paths the new bases. The first goes to the side it was dropped on, or to the
// active side when dropped elsewhere; a second goes to the other side, and further ones are
// ignored.
void TMainForm::DropFolders(const QStringList& paths, QPoint pos) {
  if (paths.isEmpty()) return;
  raise();
  activateWindow();
  TSide side = ActiveSide;
  // `pos` is in window coordinates and is converted for each control before the test.
  auto over = [&](QWidget* w) { return w->isVisible() && w->rect().contains(w->mapFrom(this, pos)); };
  if (over(Header1)) side = TSide::Left;
  else if (over(Header2)) side = TSide::Right;
  else if (over(ListBox))
    side =
        ListBox->mapFrom(this, pos).x() < ListBox->viewport()->width() / 2 ? TSide::Left : TSide::Right;
  ActiveSide = side;
  // A dropped snapshot file or archive is told by its content, as on the
  // command line.
  auto setSide = [](TSide s, const QString& path) {
    const std::string p = ToEngine(path);
    CurrentSession.SetSide(s, p, KindOfPlace(p));
  };
  setSide(side, paths[0]);
  if (paths.size() > 1) setSide(Other(side), paths[1]);
  // The previous filters are replaced, so they do not hide files of the newly dropped folders.
  CurrentSession.Filters = {"*.*"};
  UpdateCaption();
  RefreshComparison();
  ListBox->setFocus();
}

}  // namespace qv::gui
