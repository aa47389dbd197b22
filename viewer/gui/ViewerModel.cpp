#include "viewer/gui/ViewerModel.h"

#include "viewer/core/ViewerText.h"
#include "viewer/gui/ViewerForm.h"

namespace qv::gui {

namespace {

// Bytes shown as text: UTF-8 where valid, each stray byte as "\x" and its hex digits.
QString LineToQString(const std::string& bytes) {
  TLineChars chars = SplitLineChars(bytes.c_str());
  QString out;
  for (char32_t c : chars.Codes) {
    if (IsStrayByte(c))
      out += QStringLiteral("\\x") + QString::number(static_cast<unsigned>(c - kStrayByte), 16)
                                         .toUpper()
                                         .rightJustified(2, QLatin1Char('0'));
    else out += QString::fromUcs4(&c, 1);
  }
  return out;
}

}  // namespace

int TViewerModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(form_.Items().size());
}

QVariant TViewerModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  // A plain text of the row for accessibility and tests; painting is the delegate's.
  int32_t row = form_.Items()[static_cast<size_t>(index.row())].Row;
  const char* l = form_.Comparison().LeftText(row);
  const char* r = form_.Comparison().RightText(row);
  return LineToQString(l ? l : "") + QLatin1Char('\t') + LineToQString(r ? r : "");
}

void TViewerDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  form_.ListBoxDrawItem(p, option.rect, index.row(), option.state & QStyle::State_Selected,
                        option.state & QStyle::State_HasFocus);
}

QSize TViewerDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), QFontMetrics(form_.ListBox->font()).height() + 4};
}

}  // namespace qv::gui
