// The merge window: LOCAL and REMOTE beside the merged result (BASE on
// demand), one row for each line of every pane so that a chunk stands level
// in all of them, and the commands that resolve the conflicts one by one.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "merge/core/ThreeWayMerge.h"
#include "viewer/core/ViewerSettings.h"

class QAction;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;

namespace qv::gui {

class TMergeForm : public QDialog {
  Q_OBJECT
 public:
  explicit TMergeForm(QWidget* parent = nullptr);
  ~TMergeForm() override;

  // Reads and merges the three files; `output` empty saves over LOCAL. False,
  // after saying why, when a file cannot be read or is binary, or an
  // alignment reached the row limit.
  bool Open(const std::string& local, const std::string& base, const std::string& remote,
            const std::string& output);
  // What the program ends with: 0 when the result saved last holds no
  // unresolved conflict, 1 when it does or nothing was saved, 2 when the
  // files could not be merged.
  int ExitCode() const;

  TViewerSettings Settings;
  QMenuBar* MainMenu = nullptr;
  QPlainTextEdit* LocalPane = nullptr;
  QPlainTextEdit* BasePane = nullptr;
  QPlainTextEdit* ResultPane = nullptr;
  QPlainTextEdit* RemotePane = nullptr;
  QLabel* LocalTitle = nullptr;
  QLabel* BaseTitle = nullptr;
  QLabel* ResultTitle = nullptr;
  QLabel* RemoteTitle = nullptr;
  QLabel* StatusLeft = nullptr;   // the unresolved conflicts
  QLabel* StatusRight = nullptr;  // the current chunk
  QAction *SaveAct = nullptr, *UndoAct = nullptr, *TakeLocalAct = nullptr, *TakeRemoteAct = nullptr,
          *LocalThenRemoteAct = nullptr, *RemoteThenLocalAct = nullptr, *EditAct = nullptr,
          *UnresolveAct = nullptr, *ShowBaseAct = nullptr;

  const TThreeWayMerge& Merge() const { return merge_; }
  // The chunk the commands act on (an index of Chunks()), -1 before any.
  int CurrentChunk() const { return current_; }
  void SetCurrentChunk(int chunk);
  bool Modified() const { return modified_; }
  std::string Target() const;

  // The commands.
  void NextConflict();
  void PrevConflict();
  void NextChange();
  void PrevChange();
  void Resolve(TMergeResolution how);
  void EditResult();
  void Undo();
  // Writes the result to the target; false when the user refused or the
  // write failed (said so).
  bool Save();
  void SetShowBase(bool show);
  // Asks what closing needs (unsaved changes, unresolved conflicts); true
  // when the window may close.
  bool CanClose();

  // The result lines of chunk `chunk` as they would be written now.
  std::vector<std::string> ResultLines(size_t chunk);
  // The first display row of each chunk, and the row count after the last.
  const std::vector<int>& ChunkRows() const { return rows_; }

  void reject() override;

 protected:
  // The edit box of a conflict's result; tests answer it without a window.
  // `text` holds the lines on entry and the user's text on OK.
  virtual bool EditLinesDialog(QString& text);
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct TUndo {
    size_t Chunk;
    TMergeResolution How;
    std::vector<std::string> Lines;
  };
  void CreateMenus();
  std::vector<std::vector<std::string>> ResultByChunk();
  void Rebuild();
  void ShowCurrent();
  void UpdateStatus();
  void PaneCursorMoved(QPlainTextEdit* pane);
  void Remember(size_t chunk);
  bool IsConflict(int chunk) const;
  void StepTo(bool forward, bool conflictsOnly);

  QSplitter* splitter_ = nullptr;
  TThreeWayMerge merge_;
  TMergeLabels labels_;
  std::string local_, output_;
  bool opened_ = false;
  bool modified_ = true;  // the result has not been written yet
  bool saved_ = false;
  bool savedClean_ = false;
  bool closing_ = false;
  bool syncing_ = false;
  int current_ = -1;
  std::vector<int> rows_;
  std::vector<TUndo> undo_;
};

}  // namespace qv::gui
