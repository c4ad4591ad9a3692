// Builds the running game: the game, its price source and its window, in the window's font.
#include "RunningGame.h"

#include <QApplication>
#include <QFont>
#include <utility>

#include "Application.h"

namespace mercavela {
namespace {

// While the window is built, Qt lays out its quantity box once in the
// application's font before the box takes the window's. With the window's
// font standing in for that moment, start-up loads no font the window does
// not show; the desktop's font is back for the dialogs.
class WindowFontStandIn {
 public:
  WindowFontStandIn() : desktopFont_(QApplication::font()) { QApplication::setFont(TForm1::WindowFont()); }
  ~WindowFontStandIn() { QApplication::setFont(desktopFont_); }

  WindowFontStandIn(const WindowFontStandIn&) = delete;
  WindowFontStandIn& operator=(const WindowFontStandIn&) = delete;

 private:
  QFont desktopFont_;
};

}  // namespace

RunningGame::RunningGame(Application& app)
    : RunningGame([&app](const std::exception_ptr& failure) { app.ReportFailure(failure); }) {}

RunningGame::RunningGame(FailureReporter report) {
  const WindowFontStandIn standIn;
  form1_ = std::make_unique<TForm1>(game_, prices_, std::move(report));
}

}  // namespace mercavela
