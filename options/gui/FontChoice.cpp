#include "options/gui/FontChoice.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>

#include <cstdlib>

namespace qv::gui {

namespace {

bool SameChoice(const QFont& a, const QFont& b) {
  return QFontInfo(a).family().compare(QFontInfo(b).family(), Qt::CaseInsensitive) == 0 &&
         a.pointSize() == b.pointSize() && a.bold() == b.bold() && a.italic() == b.italic() &&
         a.underline() == b.underline() && a.strikeOut() == b.strikeOut();
}

// The face's style that is the font's: the dialog left to itself matches
// "Book" and "Regular" poorly and may open on "Oblique" (and store italic).
QString StyleOf(const QFont& font) {
  const QString family = font.family();
  const int weight = font.bold() ? QFont::Bold : QFont::Normal;
  QString best;
  int bestScore = 0;
  for (const QString& style : QFontDatabase::styles(family)) {
    const QFont f = QFontDatabase::font(family, style, font.pointSize() > 0 ? font.pointSize() : 10);
    if ((f.style() != QFont::StyleNormal) != font.italic()) continue;
    const bool narrow = (f.stretch() != 0 && f.stretch() != QFont::Unstretched) ||
                        style.contains(QLatin1String("Condensed"), Qt::CaseInsensitive);
    const int score = std::abs(f.weight() - weight) + (narrow ? 1000 : 0);
    if (best.isEmpty() || score < bestScore) {
      best = style;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace

QFont DrawnFont(const QFont& font) {
  QFont drawn = font;
  drawn.setFamilies({});
  drawn.setFamily(QFontInfo(font).family());
  if (const QString style = StyleOf(drawn); !style.isEmpty()) drawn.setStyleName(style);
  return drawn;
}

bool ExecFontDialog(QWidget* parent, QFont& font, bool printerFonts) {
  const QFont shown = DrawnFont(font);
  QFontDialog dlg(shown, parent);
  dlg.setObjectName(QStringLiteral("FontDialog"));
  if (!printerFonts) dlg.setOptions(QFontDialog::ScalableFonts | QFontDialog::NonScalableFonts);
  if (dlg.exec() != QDialog::Accepted) return false;
  const QFont chosen = dlg.selectedFont();
  if (!SameChoice(chosen, shown)) font = chosen;
  return true;
}

}  // namespace qv::gui
