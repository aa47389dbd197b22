// What every dialog of the program shares about its size and pictures: wide
// enough for its caption, and icons drawn for the screen's pixel density.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStyle>

class QWidget;

namespace qv::gui {

// The narrowest a window can be and still show `caption` whole: the caption
// in the title bar's font plus what the frame draws beside it (the window's
// icon, its buttons and margins), which the program cannot measure.
int CaptionWidth(const QString& caption);

// Keeps `dialog` at least CaptionWidth of its caption wide, now and whenever
// the caption or the contents change. A dialog of fixed size stays fixed, at
// the wider of its own width and the caption's. Calling it again does nothing.
void FitCaption(QWidget* dialog);

// Puts `dialog` in the middle of its screen each time it is shown, rather
// than over the window that opened it.
void CentreOnScreen(QWidget* dialog);

// `icon` drawn `size` units square with as many pixels as `w`'s screen has
// per unit, so it is sharp on a high-density screen.
QPixmap SharpPixmap(const QIcon& icon, int size, const QWidget* w);

// The program's own scalable picture for a message box icon
// (SP_MessageBoxWarning, ...Critical, ...Question, ...Information); the style
// offers only small bitmaps. A null icon for any other value.
QIcon MessageIcon(QStyle::StandardPixmap which);

}  // namespace qv::gui
