/*
 * Shows a three-way merge side by side, lets the user settle the conflicts and writes the result.
 * Open loads the texts and runs the merge once; after that the merge object holds the truth and
 * the panes are only a picture of it. A resolution, an edit or an undo changes the merge and then
 * calls Rebuild, which refills the panes, records where each chunk starts in rows_ and ends with
 * ShowCurrent and UpdateStatus. Navigation and caret moves change only current_, the chunk the
 * Edit commands act on. The syncing_ flag mutes the scroll and caret handlers while code moves the
 * panes itself.
 */
#include "merge/gui/MergeForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

#include "help/gui/Help.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "session/core/Session.h"
#include "shell/core/Prompt.h"
#include "shell/core/QVProcs.h"
#include "shell/gui/GuiProcs.h"
#include "text/core/Streams.h"
#include "viewer/gui/ViewerForm.h"

namespace qv::gui {

namespace {

// The size is passed along, so a NUL byte inside a line does not cut it short. Bytes that are not
// valid UTF-8 turn into replacement characters, so the conversion is for display and does not
// always lead back to the same bytes.
QString Text(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Only 1 takes the singular; 0 takes the plural form.
std::string Plural(int32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A colour mixed into the background, for the ground of a chunk's rows.
QColor Tint(const QColor& colour, const QColor& ground) {
  // Three parts colour to seventeen parts ground, in whole numbers: a channel of 0 over a ground
  // of 255 gives 4335 / 20 = 216, so text stays readable on the tint.
  const auto mix = [](int c, int g) { return (c * 3 + g * 17) / 20; };
  return QColor(mix(colour.red(), ground.red()), mix(colour.green(), ground.green()),
                mix(colour.blue(), ground.blue()));
}

// One row of a pane. A row that stands in for lines the pane does not have carries empty text and
// the missing-line brush.
struct TPaneRow {
  QString Text;
  QColor Foreground;
  QBrush Background;
};

// Replaces a pane's whole text, one block a row, and puts the scroll position back, as clearing
// the document loses it. The caller must have syncing_ set, or the caret and scroll signals sent
// here would change the current chunk and move the other panes. With no rows the document still
// keeps one blank block.
void FillPane(QPlainTextEdit* pane, const std::vector<TPaneRow>& rows) {
  const int vertical = pane->verticalScrollBar()->value();
  const int horizontal = pane->horizontalScrollBar()->value();
  QTextDocument* doc = pane->document();
  doc->clear();
  QTextCursor c(doc);
  // One edit block around all the inserts lets the document lay itself out once at the end and not
  // after each row.
  c.beginEditBlock();
  for (size_t i = 0; i < rows.size(); ++i) {
    QTextBlockFormat bf;
    bf.setBackground(rows[i].Background);
    QTextCharFormat cf;
    cf.setForeground(rows[i].Foreground);
    // A cleared document already has its first block, so row 0 formats that one. Inserting a block
    // for it too would push the text one row down and break the match between block numbers and
    // rows_.
    if (i == 0) {
      c.setBlockFormat(bf);
      c.setBlockCharFormat(cf);
    } else {
      c.insertBlock(bf, cf);
    }
    c.insertText(rows[i].Text, cf);
  }
  c.endEditBlock();
  pane->verticalScrollBar()->setValue(vertical);
  pane->horizontalScrollBar()->setValue(horizontal);
}

}  // namespace

TMergeForm::TMergeForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MergeForm"));
  setWindowTitle(QStringLiteral("Quorva Compare - Merge"));
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  SetHelpContext(this, kHelpMergeWindow);
  InstallHelpKey(this);
  // Read before the columns are built, since their font comes from the settings.
  Settings.Read();

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  // Creates MainMenu, so it has to run before the layout is given the menu bar. The menu actions
  // reach the panes only when triggered, by which time they exist.
  CreateMenus();
  top->setMenuBar(MainMenu);

  auto* splitter = splitter_ = new QSplitter(Qt::Horizontal, this);
  const QFont font = TViewerForm::ListFontOf(Settings.Font);
  // Builds one column and hands its label and pane back through the references. The order of the
  // calls below is the order in the splitter: LOCAL 0, BASE 1, result 2, REMOTE 3; SetShowBase
  // relies on BASE being 1.
  auto column = [&](const char* name, QLabel*& title, QPlainTextEdit*& pane) {
    auto* w = new QWidget(splitter);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(2, 2, 2, 0);
    l->setSpacing(2);
    title = new QLabel(w);
    title->setObjectName(QString::fromLatin1(name) + QStringLiteral("Title"));
    // Plain text keeps a path with characters such as < from being taken for rich text.
    title->setTextFormat(Qt::PlainText);
    pane = new QPlainTextEdit(w);
    pane->setObjectName(QString::fromLatin1(name) + QStringLiteral("Pane"));
    pane->setReadOnly(true);
    // Set after setReadOnly, which chooses interaction flags of its own. Keyboard selection gives
    // the pane a caret, and moving it is how the user picks a chunk without the mouse.
    pane->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The pane is refilled at each change, so a history of its own would only grow; undo works on
    // the merge's resolutions, kept in undo_.
    pane->setUndoRedoEnabled(false);
    pane->setFont(font);
    pane->viewport()->installEventFilter(this);
    pane->installEventFilter(this);
    l->addWidget(title);
    l->addWidget(pane);
    splitter->addWidget(w);
    connect(pane, &QPlainTextEdit::cursorPositionChanged, this, [this, pane] { PaneCursorMoved(pane); });
  };
  column("Local", LocalTitle, LocalPane);
  column("Base", BaseTitle, BasePane);
  column("Result", ResultTitle, ResultPane);
  column("Remote", RemoteTitle, RemotePane);
  // Hidden to match the unchecked Show Base action. The whole column goes, title included, so it
  // is the parent widget that is hidden.
  BasePane->parentWidget()->hide();
  top->addWidget(splitter, 1);

  // The panes hold one row for each row of the others, so they scroll as one.
  const QList<QPlainTextEdit*> panes{LocalPane, BasePane, ResultPane, RemotePane};
  for (QPlainTextEdit* p : panes) {
    for (QScrollBar* bar : {p->verticalScrollBar(), p->horizontalScrollBar()}) {
      const bool vertical = bar == p->verticalScrollBar();
      connect(bar, &QScrollBar::valueChanged, this, [this, panes, p, vertical](int value) {
        // Setting the other bars makes them signal in turn; the flag stops those signals from
        // coming back here. It also keeps this handler still while Rebuild and ShowCurrent place
        // the panes.
        if (syncing_) return;
        syncing_ = true;
        for (QPlainTextEdit* other : panes)
          if (other != p)
            (vertical ? other->verticalScrollBar() : other->horizontalScrollBar())->setValue(value);
        syncing_ = false;
      });
    }
  }

  auto* status = new QHBoxLayout;
  status->setContentsMargins(4, 2, 4, 2);
  StatusLeft = new QLabel(this);
  StatusLeft->setObjectName(QStringLiteral("StatusLeft"));
  StatusRight = new QLabel(this);
  StatusRight->setObjectName(QStringLiteral("StatusRight"));
  status->addWidget(StatusLeft, 1);
  status->addWidget(StatusRight, 1);
  top->addLayout(status);
  resize(1000, 600);
}

TMergeForm::~TMergeForm() = default;

// Builds the menus and keeps the actions whose state changes later; UpdateStatus enables them by
// the current chunk and the undo list.
void TMergeForm::CreateMenus() {
  MainMenu = new QMenuBar(this);
  auto act = [this](QMenu* menu, const char* text, auto slot, QKeySequence key = {}) {
    QAction* a = menu->addAction(QString::fromLatin1(text));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  QMenu* file = MainMenu->addMenu(QStringLiteral("&File"));
  SaveAct = act(
      file, "&Save", [this] { Save(); }, QKeySequence(Qt::CTRL | Qt::Key_S));
  file->addSeparator();
  act(file, "&Close", [this] { reject(); });

  QMenu* edit = MainMenu->addMenu(QStringLiteral("&Edit"));
  UndoAct = act(
      edit, "&Undo", [this] { Undo(); }, QKeySequence(Qt::CTRL | Qt::Key_Z));
  edit->addSeparator();
  TakeLocalAct = act(
      edit, "Take &Local", [this] { Resolve(TMergeResolution::Local); },
      QKeySequence(Qt::CTRL | Qt::Key_L));
  TakeRemoteAct = act(
      edit, "Take &Remote", [this] { Resolve(TMergeResolution::Remote); },
      QKeySequence(Qt::CTRL | Qt::Key_R));
  LocalThenRemoteAct = act(
      edit, "Take Both, L&ocal First", [this] { Resolve(TMergeResolution::LocalThenRemote); },
      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  RemoteThenLocalAct = act(
      edit, "Take Both, R&emote First", [this] { Resolve(TMergeResolution::RemoteThenLocal); },
      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
  EditAct = act(
      edit, "E&dit Result...", [this] { EditResult(); }, QKeySequence(Qt::Key_F2));
  UnresolveAct = act(edit, "Back to U&nresolved", [this] { Resolve(TMergeResolution::Unresolved); });

  QMenu* view = MainMenu->addMenu(QStringLiteral("&View"));
  // The action has already toggled when triggered fires, so the slot reads the new state.
  // SetShowBase sets the check mark again, which does not fire triggered and so does not loop.
  ShowBaseAct = act(
      view, "Show &Base", [this] { SetShowBase(ShowBaseAct->isChecked()); },
      QKeySequence(Qt::CTRL | Qt::Key_B));
  ShowBaseAct->setCheckable(true);

  QMenu* search = MainMenu->addMenu(QStringLiteral("&Search"));
  act(
      search, "&Next Conflict", [this] { NextConflict(); }, QKeySequence(Qt::CTRL | Qt::Key_N));
  act(
      search, "&Previous Conflict", [this] { PrevConflict(); }, QKeySequence(Qt::CTRL | Qt::Key_P));
  act(
      search, "Next &Change", [this] { NextChange(); }, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
  act(
      search, "Previous C&hange", [this] { PrevChange(); },
      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));

  QMenu* help = MainMenu->addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&Help Topics"), this, [this] { ShowHelpContents(this); });
  help->addSeparator();
  help->addAction(QStringLiteral("&About"), this, [this] { ShowAboutBox(this); });
}

// Loads the three files, merges them and shows the first place of interest. On a file that cannot
// be read, a binary file or a failed merge it tells the user and answers false, with opened_ not
// set by this call.
bool TMergeForm::Open(const std::string& local, const std::string& base, const std::string& remote,
                      const std::string& output) {
  local_ = local;
  output_ = output;
  std::string texts[3];
  // BASE comes first here because SetTexts takes base, local, remote; the parameters and the
  // labels go by local, base, remote.
  const std::string* names[3] = {&base, &local, &remote};
  for (size_t k = 0; k < 3; ++k) {
    TMemoryStream s;
    if (!s.LoadFromFile(*names[k])) {
      // Fetched straight after the failed load, before another system call can replace the code.
      const int code = platform::LastDosError();
      ShowMessage(MsgKind::Error, "Error loading " + *names[k] + "\r\r" + DosErrorText(code));
      return false;
    }
    if (LooksBinary(s.Data)) {
      ShowMessage(MsgKind::Error, *names[k] + " is a binary file: not merged");
      return false;
    }
    texts[k] = std::move(s.Data);
  }
  // The markers name the files as git's temporary names or the user's do.
  labels_ = {platform::FileNamePart(local), platform::FileNamePart(base),
             platform::FileNamePart(remote)};
  merge_.Rules.Assign(CurrentSession.TextRules);
  merge_.MaxRows = Settings.MaxRows;
  // The merge keeps these bytes itself, so a later Save over the LOCAL file does not disturb the
  // texts the panes and the result are drawn from.
  merge_.SetTexts(std::move(texts[0]), std::move(texts[1]), std::move(texts[2]));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Stays -1 when Merge throws, so the test below fails for an exception as well as for the row
  // limit.
  int rc = -1;
  std::string failure;
  try {
    rc = merge_.Merge();
  } catch (const EStreamError& e) {
    failure = e.what();
  }
  // Placed after the catch, so the wait cursor is gone before a message box opens, whether or not
  // the read failed.
  QApplication::restoreOverrideCursor();
  if (!failure.empty() || rc != 0) {
    ShowMessage(MsgKind::Error, failure.empty() ? "Too many lines!" : "Error loading\r\r" + failure);
    return false;
  }
  opened_ = true;
  LocalTitle->setText(QStringLiteral("LOCAL: ") + Text(local));
  BaseTitle->setText(QStringLiteral("BASE: ") + Text(base));
  RemoteTitle->setText(QStringLiteral("REMOTE: ") + Text(remote));
  ResultTitle->setText(QStringLiteral("Result: ") + Text(Target()));
  // Undo entries hold chunk indexes, which mean nothing for a new set of chunks.
  undo_.clear();
  // A fresh merge counts as modified, because its result is not on disk yet: closing at once still
  // offers to save.
  modified_ = true;
  saved_ = savedClean_ = false;
  // No current chunk: Rebuild then selects nothing, and the forward search below starts at chunk
  // 0.
  current_ = -1;
  Rebuild();
  // Opens at the first conflict, else at the first change.
  StepTo(true, true);
  if (current_ < 0) StepTo(true, false);
  // Texts with no change at all still get a current chunk, so the status line has something to
  // describe.
  if (current_ < 0 && !merge_.Chunks().empty()) SetCurrentChunk(0);
  return true;
}

// 2 when nothing was opened, 0 when the last successful save had no unresolved conflict, else 1. A
// result saved with conflict markers in it therefore answers 1, as does closing without a save.
int TMergeForm::ExitCode() const {
  if (!opened_) return 2;
  return saved_ && savedClean_ ? 0 : 1;
}

// Without an output path the result goes over the LOCAL file; Save asks before it does that.
std::string TMergeForm::Target() const { return output_.empty() ? local_ : output_; }

// Accepts any index, -1 included, so callers can pass current_ unchecked.
bool TMergeForm::IsConflict(int chunk) const {
  return chunk >= 0 && static_cast<size_t>(chunk) < merge_.Chunks().size() &&
         merge_.Chunks()[static_cast<size_t>(chunk)].Kind == TMergeKind::Conflict;
}

// Cuts up the whole merged text to get one chunk's lines, so it suits a single edit and not a loop
// over the chunks. An index past the end gives no lines.
std::vector<std::string> TMergeForm::ResultLines(size_t chunk) {
  std::vector<std::vector<std::string>> all = ResultByChunk();
  return chunk < all.size() ? std::move(all[chunk]) : std::vector<std::string>{};
}

std::vector<std::vector<std::string>> TMergeForm::ResultByChunk() {
  // The merged text as written, cut at the chunks' line counts, so the pane
  // shows what Save writes.
  const std::string text = merge_.MergedText(labels_);
  const std::string end = merge_.LineEnd();
  std::vector<std::string> all;
  // Splits at the line end without making an empty last line: with CR LF, "a", an empty line and
  // an unterminated "b" give three lines, and a line end after "b" would still give three. LineEnd
  // falls back to LF and is not empty, so each pass moves on.
  for (size_t at = 0; at < text.size();) {
    size_t next = text.find(end, at);
    if (next == std::string::npos) next = text.size();
    all.push_back(text.substr(at, next - at));
    at = next == text.size() ? next : next + end.size();
  }
  size_t first = 0;
  const auto& chunks = merge_.Chunks();
  std::vector<std::vector<std::string>> result(chunks.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    const TMergeChunk& c = chunks[i];
    // n has to equal the number of lines the merge writes for this chunk; one line too many or too
    // few would shift the text of all chunks after it.
    size_t n = 0;
    switch (c.Kind) {
      case TMergeKind::Unchanged: n = static_cast<size_t>(c.Base.Count); break;
      case TMergeKind::LocalOnly:
      case TMergeKind::BothSame: n = static_cast<size_t>(c.Local.Count); break;
      case TMergeKind::RemoteOnly: n = static_cast<size_t>(c.Remote.Count); break;
      case TMergeKind::Conflict:
        switch (c.Resolution) {
          case TMergeResolution::Unresolved:
            // The lines of all three texts plus four marker lines: LOCAL 2, BASE 1 and REMOTE 3
            // take 10 lines.
            n = static_cast<size_t>(c.Local.Count + c.Base.Count + c.Remote.Count) + 4;
            break;
          case TMergeResolution::Local: n = static_cast<size_t>(c.Local.Count); break;
          case TMergeResolution::Remote: n = static_cast<size_t>(c.Remote.Count); break;
          case TMergeResolution::LocalThenRemote:
          case TMergeResolution::RemoteThenLocal:
            n = static_cast<size_t>(c.Local.Count + c.Remote.Count);
            break;
          case TMergeResolution::Edited: n = c.Lines.size(); break;
        }
        break;
    }
    // Both ends are held to the lines there are, so a count beyond the text gives a short or empty
    // list and no read past the end.
    const size_t from = std::min(first, all.size()), to = std::min(first + n, all.size());
    result[i].assign(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(from)),
                     std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(to)));
    first += n;
  }
  return result;
}

// Redraws the panes from the merge. Each chunk gets the same height in all shown panes, the
// longest of its sides, and shorter sides are padded, which is what lets the panes scroll by one
// row number. Call it after any change to a resolution or to the BASE column.
void TMergeForm::Rebuild() {
  const QPalette pal = LocalPane->palette();
  const QColor ground = pal.color(QPalette::Base);
  const QColor text = StoredFontColor(Settings.Font.Color, pal.color(QPalette::Text));
  const QColor similar = ReadableOn(ToQColor(Settings.SimilarColor), ground);
  const QColor different = ReadableOn(ToQColor(Settings.DifferentColor), ground);
  QBrush missing;
  if (Settings.MissingStyle == TMissingStyle::Filled) missing = QBrush(ToQColor(Settings.MissingColor));
  else if (Settings.MissingStyle == TMissingStyle::Hatched)
    missing = QBrush(ToQColor(Settings.MissingColor), Qt::DiagCrossPattern);
  const QBrush conflictGround(Tint(ToQColor(Settings.DifferentColor), ground));
  const QBrush changeGround(Tint(ToQColor(Settings.SimilarColor), ground));
  const bool showBase = ShowBaseAct->isChecked();

  // The result as written, one list of lines a chunk.
  const auto& chunks = merge_.Chunks();
  std::vector<std::vector<std::string>> result = ResultByChunk();

  std::vector<TPaneRow> local, base, merged, remote;
  // rows_[i] is the first row of chunk i, and the extra last entry is the total, so chunk i covers
  // rows_[i] up to but not including rows_[i + 1].
  rows_.assign(chunks.size() + 1, 0);
  int row = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const TMergeChunk& c = chunks[i];
    rows_[i] = row;
    const bool conflict = c.Kind == TMergeKind::Conflict;
    const bool changed = c.Kind != TMergeKind::Unchanged;
    // An unresolved conflict with LOCAL 2, BASE 1 and REMOTE 3 has a 10-line result, so it is 10
    // rows high and LOCAL is padded with 8. BASE counts only while its column is shown.
    int height = std::max({c.Local.Count, c.Remote.Count, static_cast<int32_t>(result[i].size()),
                           showBase ? c.Base.Count : 0});
    // Lines deleted alike on both sides leave nothing to show when BASE is hidden. One row is kept
    // so that the change can still be seen and selected.
    if (changed) height = std::max(height, 1);
    const QBrush chunkGround = conflict ? conflictGround : changed ? changeGround : QBrush();
    // Adds exactly height rows to a pane: the span's lines first, then missing rows. tookThis
    // marks a side whose lines went into the result; in a conflict it has no effect, as the
    // conflict colour comes first.
    auto fill = [&](std::vector<TPaneRow>& pane, TMergeText which, const TLineSpan& span,
                    bool tookThis) {
      const QColor fg = conflict ? different : tookThis ? similar : text;
      for (int k = 0; k < height; ++k) {
        if (k < span.Count) pane.push_back({Text(merge_.Line(which, span.First + k)), fg, chunkGround});
        else pane.push_back({QString(), text, missing});
      }
    };
    fill(local, TMergeText::Local, c.Local,
         c.Kind == TMergeKind::LocalOnly || c.Kind == TMergeKind::BothSame);
    fill(remote, TMergeText::Remote, c.Remote,
         c.Kind == TMergeKind::RemoteOnly || c.Kind == TMergeKind::BothSame);
    if (showBase) fill(base, TMergeText::Base, c.Base, false);
    // A resolved conflict changes to the colour of an ordinary change but keeps the conflict
    // ground, so it can still be found among the changes.
    const QColor resultFg = conflict && c.Resolution == TMergeResolution::Unresolved ? different
                            : changed                                                ? similar
                                                                                     : text;
    for (int k = 0; k < height; ++k) {
      if (static_cast<size_t>(k) < result[i].size())
        merged.push_back({Text(result[i][static_cast<size_t>(k)]), resultFg, chunkGround});
      else merged.push_back({QString(), text, missing});
    }
    row += height;
  }
  rows_[chunks.size()] = row;
  // Held over all the fills, so that clearing and refilling do not move current_ or scroll
  // half-filled panes. ShowCurrent comes after, as it needs the full rows_ and the new blocks.
  syncing_ = true;
  FillPane(LocalPane, local);
  FillPane(RemotePane, remote);
  FillPane(ResultPane, merged);
  FillPane(BasePane, base);
  syncing_ = false;
  ShowCurrent();
  UpdateStatus();
}

// An index out of range is ignored and the current chunk stays.
void TMergeForm::SetCurrentChunk(int chunk) {
  if (chunk < 0 || static_cast<size_t>(chunk) >= merge_.Chunks().size()) return;
  current_ = chunk;
  ShowCurrent();
  UpdateStatus();
}

// Selects the current chunk's rows in every pane and scrolls them into view.
void TMergeForm::ShowCurrent() {
  // rows_ has one entry more than there are chunks, so current_ + 1 must still be inside it.
  if (current_ < 0 || static_cast<size_t>(current_) + 1 >= rows_.size()) return;
  const int first = rows_[static_cast<size_t>(current_)];
  const int end = rows_[static_cast<size_t>(current_) + 1];
  syncing_ = true;
  for (QPlainTextEdit* p : {LocalPane, BasePane, ResultPane, RemotePane}) {
    QTextDocument* doc = p->document();
    // A pane that does not reach this row, such as the emptied BASE pane, keeps its caret.
    if (end <= first || first >= doc->blockCount()) continue;
    // Selects from the bottom up: the anchor goes to the end of the last row and the caret to the
    // start of the first. The caret thus rests on the chunk's first row, where arrow keys start
    // from.
    QTextCursor c(doc->findBlockByNumber(end - 1));
    c.movePosition(QTextCursor::EndOfBlock);
    c.setPosition(doc->findBlockByNumber(first).position(), QTextCursor::KeepAnchor);
    p->setTextCursor(c);
  }
  // The chunk stands a few rows below the top where it fits.
  QScrollBar* bar = ResultPane->verticalScrollBar();
  const int page = bar->pageStep();
  // Scrolls only if part of the chunk is out of view. With 30 rows a page at row 0, a chunk in
  // rows 40 to 44 moves the top to row 37; a chunk at row 1 would give -2, so 0 is used.
  if (first < bar->value() || end > bar->value() + page) bar->setValue(std::max(0, first - 3));
  // The scroll handler is muted here, so the other panes are brought level by hand.
  for (QPlainTextEdit* p : {LocalPane, BasePane, RemotePane})
    p->verticalScrollBar()->setValue(bar->value());
  syncing_ = false;
}

void TMergeForm::UpdateStatus() {
  const int32_t conflicts = merge_.ConflictCount();
  const int32_t unresolved = merge_.UnresolvedCount();
  std::string left = conflicts == 0 ? std::string("No conflicts")
                     : unresolved == 0
                         ? std::string("All conflicts resolved")
                         : Plural(unresolved, "unresolved conflict", "unresolved conflicts") + " of " +
                               std::to_string(conflicts);
  if (modified_) left += " | Modified";
  StatusLeft->setText(Text(left));
  std::string right;
  if (current_ >= 0) {
    const TMergeChunk& c = merge_.Chunks()[static_cast<size_t>(current_)];
    switch (c.Kind) {
      case TMergeKind::Unchanged: right = "Unchanged"; break;
      case TMergeKind::LocalOnly: right = "Changed in LOCAL only: taken"; break;
      case TMergeKind::RemoteOnly: right = "Changed in REMOTE only: taken"; break;
      case TMergeKind::BothSame: right = "Changed alike in both: taken once"; break;
      case TMergeKind::Conflict: {
        int number = 0;
        // Counts the conflicts up to and including the current chunk: with conflicts at chunks 1
        // and 4, chunk 4 is number 2.
        for (int i = 0; i <= current_; ++i) number += IsConflict(i) ? 1 : 0;
        // Indexed by the resolution's value, so the order must follow TMergeResolution; a value
        // added there needs its text here.
        static const char* const kHow[] = {"unresolved",
                                           "LOCAL taken",
                                           "REMOTE taken",
                                           "both taken, LOCAL first",
                                           "both taken, REMOTE first",
                                           "edited"};
        right = "Conflict " + std::to_string(number) + " of " + std::to_string(conflicts) + ": " +
                kHow[static_cast<int>(c.Resolution)];
        break;
      }
    }
  }
  StatusRight->setText(Text(right));
  const bool conflict = IsConflict(current_);
  for (QAction* a : {TakeLocalAct, TakeRemoteAct, LocalThenRemoteAct, RemoteThenLocalAct, EditAct})
    a->setEnabled(conflict);
  UnresolveAct->setEnabled(conflict && merge_.Chunks()[static_cast<size_t>(current_)].Resolution !=
                                           TMergeResolution::Unresolved);
  UndoAct->setEnabled(!undo_.empty());
}

// Makes the chunk under the caret current. It updates the status but does not call ShowCurrent,
// which would replace the user's own selection with the whole chunk.
void TMergeForm::PaneCursorMoved(QPlainTextEdit* pane) {
  if (syncing_) return;
  const int row = pane->textCursor().blockNumber();
  // Finds the first chunk starting after the row; the one before it holds the row. With rows_ 0,
  // 4, 5, 9, row 4 finds index 2 and so chunk 1. A row at or past the total gives an index equal
  // to the chunk count or more, which the test below rejects.
  auto it = std::upper_bound(rows_.begin(), rows_.end(), row);
  if (it == rows_.begin()) return;
  const int chunk = static_cast<int>(it - rows_.begin()) - 1;
  if (chunk != current_ && static_cast<size_t>(chunk) < merge_.Chunks().size()) {
    current_ = chunk;
    UpdateStatus();
  }
}

// Looks from the chunk next to the current one and stops at the ends without wrapping; when
// nothing fits, the current chunk stays. From -1 a forward search begins at chunk 0.
void TMergeForm::StepTo(bool forward, bool conflictsOnly) {
  const auto& chunks = merge_.Chunks();
  const int n = static_cast<int>(chunks.size());
  for (int i = forward ? current_ + 1 : current_ - 1; i >= 0 && i < n; i += forward ? 1 : -1) {
    const TMergeKind k = chunks[static_cast<size_t>(i)].Kind;
    if (conflictsOnly ? k == TMergeKind::Conflict : k != TMergeKind::Unchanged) {
      SetCurrentChunk(i);
      return;
    }
  }
}

void TMergeForm::NextConflict() { StepTo(true, true); }
void TMergeForm::PrevConflict() { StepTo(false, true); }
void TMergeForm::NextChange() { StepTo(true, false); }
void TMergeForm::PrevChange() { StepTo(false, false); }

// Must run before the merge is changed, as it stores the chunk's present resolution and edited
// lines for Undo.
void TMergeForm::Remember(size_t chunk) {
  const TMergeChunk& c = merge_.Chunks()[chunk];
  undo_.push_back({chunk, c.Resolution, c.Lines});
  modified_ = true;
}

void TMergeForm::Resolve(TMergeResolution how) {
  if (!IsConflict(current_)) return;
  const auto chunk = static_cast<size_t>(current_);
  // Choosing the resolution already in force would add an undo step that changes nothing.
  if (merge_.Chunks()[chunk].Resolution == how && how != TMergeResolution::Edited) return;
  Remember(chunk);
  merge_.Resolve(chunk, how);
  Rebuild();
}

// Lets the user rewrite the current conflict's result, starting from the lines it has now; for an
// unresolved conflict these include the markers. Cancel leaves before Remember, so it adds no undo
// step.
void TMergeForm::EditResult() {
  if (!IsConflict(current_)) return;
  const auto chunk = static_cast<size_t>(current_);
  QString text;
  const std::vector<std::string> lines = ResultLines(chunk);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += QLatin1Char('\n');
    text += Text(lines[i]);
  }
  if (!EditLinesDialog(text)) return;
  std::vector<std::string> edited;
  // Splitting an empty text would give one empty line; an emptied box means no lines, so the chunk
  // leaves the result.
  if (!text.isEmpty()) {
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (const QString& part : parts) edited.push_back(part.toStdString());
    // A final line end typed in the box ends the last line; it makes none.
    if (text.endsWith(QLatin1Char('\n'))) edited.pop_back();
  }
  Remember(chunk);
  merge_.ResolveWith(chunk, std::move(edited));
  Rebuild();
}

// text is both the starting content and the answer, and it changes only on OK. A return key typed
// in the box makes a new line, so confirming is left to the buttons.
bool TMergeForm::EditLinesDialog(QString& text) {
  QDialog dlg(this);
  dlg.setWindowTitle(QStringLiteral("Edit Result"));
  auto* l = new QVBoxLayout(&dlg);
  auto* edit = new QPlainTextEdit(&dlg);
  edit->setObjectName(QStringLiteral("EditBox"));
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->setFont(ResultPane->font());
  edit->setPlainText(text);
  l->addWidget(edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  l->addWidget(buttons);
  dlg.resize(700, 400);
  if (dlg.exec() != QDialog::Accepted) return false;
  text = edit->toPlainText();
  return true;
}

// Takes back the last change of a resolution, on whichever chunk it was, and makes that chunk
// current so the user sees what changed.
void TMergeForm::Undo() {
  if (undo_.empty()) return;
  TUndo u = std::move(undo_.back());
  undo_.pop_back();
  // An edited resolution needs its lines back, which only ResolveWith takes; the others are fully
  // described by their value.
  if (u.How == TMergeResolution::Edited) merge_.ResolveWith(u.Chunk, std::move(u.Lines));
  else merge_.Resolve(u.Chunk, u.How);
  // Stepping back past a save makes the result differ from the file, so it counts as modified too.
  modified_ = true;
  current_ = static_cast<int>(u.Chunk);
  Rebuild();
}

void TMergeForm::SetShowBase(bool show) {
  ShowBaseAct->setChecked(show);
  BasePane->parentWidget()->setVisible(show);
  // The shown panes share the width alike.
  const int n = show ? 4 : 3;
  QList<int> sizes;
  // Index 1 is BASE. In a 1000 wide splitter the columns get 333 each with BASE hidden and 250
  // with it shown; the floor of 1 keeps a shown column from being given no width.
  for (int i = 0; i < 4; ++i) sizes << (i == 1 && !show ? 0 : std::max(1, splitter_->width() / n));
  splitter_->setSizes(sizes);
  Rebuild();
}

// Answers true only when the file was written. A refused question or a failed write answers false
// with modified_ unchanged, which CanClose uses to keep the window open.
bool TMergeForm::Save() {
  if (!opened_) return false;
  const int32_t unresolved = merge_.UnresolvedCount();
  const std::string target = Target();
  if (unresolved > 0 && ShowMessage(MsgKind::Confirmation,
                                    (unresolved == 1 ? std::string("1 conflict is")
                                                     : std::to_string(unresolved) + " conflicts are") +
                                        " not resolved. Save the result with conflict markers?",
                                    MsgButtons::YesNo) != Answer::Yes)
    return false;
  if (output_.empty() &&
      ShowMessage(MsgKind::Confirmation, "Write the merged result over " + target + "?",
                  MsgButtons::YesNo) != Answer::Yes)
    return false;
  if (const int rc = merge_.WriteFile(target, labels_)) {
    ShowMessage(MsgKind::Error, "Error saving file\r\r" + DosErrorText(rc));
    return false;
  }
  saved_ = true;
  // Uses the count taken before the write, the one the user was asked about; ExitCode reads it.
  savedClean_ = unresolved == 0;
  modified_ = false;
  UpdateStatus();
  return true;
}

// Asks what has to be asked before closing and answers whether the window may go. No to saving
// goes on to the question about unresolved conflicts, so two questions can follow each other.
bool TMergeForm::CanClose() {
  if (!opened_) return true;
  if (modified_) {
    const Answer a =
        ShowMessage(MsgKind::Confirmation, "Save changes to " + Target() + "?", MsgButtons::YesNoCancel);
    if (a == Answer::Cancel) return false;
    // Saving asked about the unresolved conflicts already.
    if (a == Answer::Yes) return Save();
  }
  const int32_t unresolved = merge_.UnresolvedCount();
  if (unresolved > 0 && ShowMessage(MsgKind::Confirmation,
                                    (unresolved == 1 ? std::string("1 conflict is")
                                                     : std::to_string(unresolved) + " conflicts are") +
                                        " not resolved. Close the merge window?",
                                    MsgButtons::YesNo) != Answer::Yes)
    return false;
  return true;
}

void TMergeForm::reject() {
  // CanClose opens message boxes that run their own event loop, so another close request can
  // arrive while one is open; it is dropped here and not asked a second time.
  if (closing_) return;
  closing_ = true;
  const bool ok = CanClose();
  closing_ = false;
  if (ok) QDialog::reject();
}

void TMergeForm::closeEvent(QCloseEvent* e) {
  // While a question is open the base handler calls reject, which returns at once, and the window
  // stays. A hidden window is let through without questions.
  if (closing_ || isHidden()) {
    QDialog::closeEvent(e);
    return;
  }
  closing_ = true;
  const bool ok = CanClose();
  closing_ = false;
  if (ok) QDialog::closeEvent(e);
  else e->ignore();
}

bool TMergeForm::eventFilter(QObject* watched, QEvent* e) {
  // The filter already sits on the LOCAL and BASE panes before ResultPane is built, hence the null
  // test. Mouse events go to the viewport and keys to the pane itself, so both are watched.
  const bool result = ResultPane && (watched == ResultPane || watched == ResultPane->viewport());
  if (result && e->type() == QEvent::MouseButtonDblClick) {
    // Put off until the double click has been dealt with, so that the modal dialog does not run
    // inside the mouse event. The first click has already moved the caret and so made the clicked
    // chunk current.
    QTimer::singleShot(0, this, [this] { EditResult(); });
    return true;
  }
  if (result && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      EditResult();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace qv::gui
