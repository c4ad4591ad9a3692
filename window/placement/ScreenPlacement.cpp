// Opens the game's window within the screen, and brings its frame inside once
// a window manager has drawn one.
#include "ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "PlaceWithin.h"

namespace mercavela {

QRect PlaceWithin(const QRect& window, const QRect& area) {
  const ScreenRect placed = PlaceWithin(ScreenRect{window.x(), window.y(), window.width(), window.height()},
                                        ScreenRect{area.x(), area.y(), area.width(), area.height()});
  return {placed.x, placed.y, placed.width, placed.height};
}

namespace {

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
        const QPoint placed = PlaceWithin(frame, window_.screen()->availableGeometry()).topLeft();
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
  window.move(PlaceWithin(QRect(stored, window.size()), screen->availableGeometry()).topLeft());
  new FramePlacer(window);  // owned by window
}

}  // namespace mercavela
