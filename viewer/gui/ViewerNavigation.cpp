// Moving between differences and lines, and finding text.
#include "viewer/gui/ViewerForm.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "shell/core/Prompt.h"
#include "shell/gui/QtPrompt.h"

namespace qv::gui {

// Scrolls only when the item is outside the view or within about three rows of its edge, then puts
// it three rows below the top. With 20 rows visible from 100, item 110 leaves the view alone,
// while 118 (18 > 17) moves the top to 115.
void TViewerForm::SelectRow(int item, bool caretOnly) {
  const int visible = ListBox->viewport()->height() / ItemHeight();
  const int top = ListBox->verticalScrollBar()->value();
  if (item - top < 3 || item - top > visible - 3)
    ListBox->verticalScrollBar()->setValue(std::max(0, item - 3));
  SetCurrentItem(item, true);
  // Takes the row back out of the selection but leaves it the current item, so the next search
  // still starts from it.
  if (caretOnly) ListBox->selectionModel()->select(Model->index(item, 0), QItemSelectionModel::Deselect);
  UpdateLineNumbers();
}

namespace {

// The first item at or after `from` that starts a difference, or -1.
int NextDifference(const TDisplayItems& items, const TTextComparison& cmp, int from) {
  // Stepping from i + 1 keeps a matching section's start from being found again, which would loop
  // forever.
  for (int i = items.NextSectionStart(from); i >= 0; i = items.NextSectionStart(i + 1))
    if (cmp.RowKind(items[static_cast<size_t>(i)].Row) != lkMatch) return i;
  return -1;
}

}  // namespace

void TViewerForm::NextBtnClick() {
  // With no current item, -1 + 1 starts the search at item 0.
  const int i = NextDifference(items_, *cmp_, CurrentItem() + 1);
  if (i < 0) return ShowWarning("Next difference not found");
  MarkCurrentDifference(i);
  SelectRow(i, Settings.DiffSelectStyle == 0);
}

bool TViewerForm::GoToFirstDifference() {
  const int i = NextDifference(items_, *cmp_, 0);
  if (i < 0) return false;
  MarkCurrentDifference(i);
  SelectRow(i, Settings.DiffSelectStyle == 0);
  return true;
}

// First backs up to the start of the section holding the caret, then looks before it. From item 12
// in a section starting at 10, the search goes on from 9, so a caret in the middle of a difference
// does not stop at that same difference.
void TViewerForm::PrevBtnClick() {
  int i = CurrentItem();
  if (i > 0) i = std::max(0, items_.PrevSectionStart(i));
  for (i = items_.PrevSectionStart(i - 1); i >= 0; i = items_.PrevSectionStart(i - 1)) {
    if (cmp_->RowKind(items_[static_cast<size_t>(i)].Row) != lkMatch) {
      MarkCurrentDifference(i);
      SelectRow(i, Settings.DiffSelectStyle == 0);
      return;
    }
  }
  ShowWarning("Previous difference not found");
}

// Expects the item to be a section's start and extends to the item before the next start, or to
// the last item. The range is kept as rows, which CurrentDifference turns back into items.
void TViewerForm::MarkCurrentDifference(int item) {
  int last = item;
  while (last + 1 < static_cast<int>(items_.size()) &&
         !items_[static_cast<size_t>(last) + 1].SectionStart)
    ++last;
  currentFirstRow_ = items_[static_cast<size_t>(item)].Row;
  currentLastRow_ = items_[static_cast<size_t>(last)].Row;
  ListBox->viewport()->update();
}

// Both ends are inclusive, and {-1, -1} means that no displayed item lies in the marked rows.
std::pair<int, int> TViewerForm::CurrentDifference() const {
  int first = -1, last = -1;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].Row < currentFirstRow_ || items_[i].Row > currentLastRow_) continue;
    if (first < 0) first = static_cast<int>(i);
    last = static_cast<int>(i);
  }
  return {first, last};
}

// Puts the item mid-view without touching the selection: with 20 rows visible, item 50 scrolls the
// top to 40.
void TViewerForm::ScrollToItem(int item) {
  const int visible = ListBox->viewport()->height() / ItemHeight();
  ListBox->verticalScrollBar()->setValue(std::max(0, item - visible / 2));
}

void TViewerForm::UpdateOverviewRange() {
  Overview->SetVisibleRange(ListBox->verticalScrollBar()->value(),
                            ListBox->viewport()->height() / ItemHeight());
}

void TViewerForm::GoToBtnClick() {
  int number = 0;
  TSide side = TSide::Left;
  if (AskGoToLine(number, side)) GoToLine(number, side);
}

// Looks through displayed items alone and needs an exact match, so a line whose row is not
// displayed counts as not found.
bool TViewerForm::GoToLine(int number, TSide side) {
  if (number > 0) {
    for (size_t i = 0; i < items_.size(); ++i) {
      int32_t row = items_[i].Row;
      if ((side == TSide::Left ? cmp_->LeftLineNumber(row) : cmp_->RightLineNumber(row)) == number) {
        SelectRow(static_cast<int>(i), false);
        return true;
      }
    }
  }
  ShowWarning("Line number not found");
  return false;
}

void TViewerForm::FindBtnClick() {
  FindDialog->show();
  FindDialog->raise();
  FindDialog->FindText->setFocus();
}

void TViewerForm::FindDialogFind() { FindText(false); }

void TViewerForm::FindText(bool upward) {
  // The dialog closes even when the text is empty, and the search then ends without a message.
  FindDialog->hide();
  const std::string text = ToEngine(FindDialog->FindText->text());
  if (text.empty()) return;
  const bool matchCase = FindDialog->MatchCase->isChecked();
  const int count = static_cast<int>(items_.size());
  const int current = CurrentItem();
  auto hit = [&](int i) {
    int32_t row = items_[static_cast<size_t>(i)].Row;
    return LineContainsText(cmp_->LeftText(row), text, matchCase) ||
           LineContainsText(cmp_->RightText(row), text, matchCase);
  };
  // Past the end the search goes on from the other end, up to the current
  // item itself.
  const int first = current < 0 ? (upward ? count - 1 : 0) : current + (upward ? -1 : 1);
  const int step = upward ? -1 : 1;
  // Visits every item once, the current one last. Downward with 10 items and current 7, it tries 8
  // and 9, then 10 becomes 0, and so on up to 7. With no current item it runs from one end to the
  // other without wrapping.
  for (int n = 0; n < count; ++n) {
    int i = first + step * n;
    const bool wrapped = upward ? i < 0 : i >= count;
    if (wrapped) i = upward ? i + count : i - count;
    if (current < 0 && wrapped) break;
    if (!hit(i)) continue;
    SelectRow(i, false);
    if (wrapped) {
      Summary->setText(upward ? QStringLiteral("Search wrapped to the bottom")
                              : QStringLiteral("Search wrapped to the top"));
      noteItem_ = i;
    }
    return;
  }
  ShowInfo("Match not found");
}

void TViewerForm::SelectSection(int item) {
  int first = item;
  while (first > 0 && !items_[static_cast<size_t>(first)].SectionStart) --first;
  // Stays at the last item when no later section start ends this one.
  int last = static_cast<int>(items_.size()) - 1;
  for (int i = item + 1; i < static_cast<int>(items_.size()); ++i) {
    if (items_[static_cast<size_t>(i)].SectionStart) {
      last = i - 1;
      break;
    }
  }
  QItemSelectionModel* sel = ListBox->selectionModel();
  sel->clearSelection();
  sel->select(QItemSelection(Model->index(first, 0), Model->index(last, 0)),
              QItemSelectionModel::Select);
  // NoUpdate moves the caret to the item while keeping the whole section selected.
  sel->setCurrentIndex(Model->index(item, 0), QItemSelectionModel::NoUpdate);
  UpdateLineNumbers();
}

}  // namespace qv::gui
