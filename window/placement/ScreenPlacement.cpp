// Opens the game's window within the screen, and brings its frame inside once
// a window manager has drawn one.
#include "ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "PlaceWithin.h"

namespace mercavela {

QRect PlaceWithin(const QRect& window, const QRect& area) {
  const ScreenRect placed = PlaceWithin(ScreenRect{window.x(), window.y(), window.width(), window.height()},
                                        ScreenRect{area.x(), area.y(), area.width(), area.height()});
  return {placed.x, placed.y, placed.width, placed.height};
}

namespace {

// The screen's available area in logical pixels that lie wholly on it. At a
// fractional scale Qt rounds the screen's size to whole logical pixels, up as
// often as down (a screen 1024 pixels wide at 150 % is 683 wide, 1024.5
// device pixels), so a window moved to the very edge could reach half a
// device pixel past it. An edge that falls between device pixels is taken
// one logical pixel inward.
QRect WhollyOnScreen(const QScreen& screen) {
  const QRect area = screen.availableGeometry();
  const qreal scale = screen.devicePixelRatio();
  const auto inward = [scale](int edge, int step) {
    const qreal device = edge * scale;
    return std::abs(device - std::round(device)) < 1e-6 ? edge : edge + step;
  };
  return QRect(QPoint(inward(area.left(), 1), inward(area.top(), 1)),
               QPoint(inward(area.x() + area.width(), -1) - 1, inward(area.y() + area.height(), -1) - 1));
}

// Waits for the first move of the window that shows a frame around it, and
// brings the frame within the screen then; it goes away once it has.
class FramePlacer : public QObject {
 public:
  explicit FramePlacer(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Move) {
      const QRect frame = window_.frameGeometry();
      if (frame != window_.geometry()) {
        // Done before moving: the move sends the window another move event.
        window_.removeEventFilter(this);
        deleteLater();
        const QPoint placed = PlaceWithin(frame, WhollyOnScreen(*window_.screen())).topLeft();
        if (placed != frame.topLeft()) {
          window_.move(placed);
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget& window_;
};

}  // namespace

void OpenWithinScreen(QWidget& window, QPoint stored) {
  const QScreen* screen = QGuiApplication::screenAt(stored);
  if (screen == nullptr) {
    screen = window.screen();
  }
  window.move(PlaceWithin(QRect(stored, window.size()), WhollyOnScreen(*screen)).topLeft());
  new FramePlacer(window);  // owned by window
}

}  // namespace mercavela
