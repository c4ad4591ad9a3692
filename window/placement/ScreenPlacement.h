// The placement rule on Qt's windows, which keeps them within the screen.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace mercavela {

// window moved within area by PlaceWithin's rule, on Qt's rectangles.
QRect PlaceWithin(const QRect& window, const QRect& area);

// Opens window at stored where it fits the available area of the screen
// there, and otherwise at the nearest place where it does (PlaceWithin).
// Before the window is shown only its own size is known; the first time a
// window manager has put a frame around it, the frame is brought inside the
// same way. From then on the window is the player's to move.
void OpenWithinScreen(QWidget& window, QPoint stored);

}  // namespace mercavela
