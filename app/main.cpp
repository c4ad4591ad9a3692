// The program's entry: the application object, one line when there is no display, the game.
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "Application.h"
#include "FontConfigRead.h"
#include "RunningGame.h"
#include "WindowIcon.h"

namespace {

// While Qt connects to the display, its messages are held back: when there
// is no display, Qt would print several lines and then abort with the advice
// to reinstall the program. The player gets one line saying what is missing
// instead, and exit code 1.
std::vector<QString> heldBack;

void HoldBackStartupMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    heldBack.push_back(message);
    return;
  }
  const bool noDisplay =
      !qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
  bool unreachable = false;
  for (const QString& held : heldBack) {
    unreachable = unreachable || held.contains(QLatin1String("could not connect to display")) ||
                  held.contains(QLatin1String("Failed to create wl_display"));
  }
  if (noDisplay || unreachable) {
    std::fputs(
        "mercavela: no display to show the window on; start it from an X11 or Wayland desktop session "
        "(DISPLAY or WAYLAND_DISPLAY must name a running display)\n",
        stderr);
  } else {
    std::fprintf(stderr, "mercavela: %s\n", qPrintable(message.section(QLatin1Char('\n'), 0, 0)));
  }
  std::fflush(stderr);
  std::_Exit(1);
}

// Prints what was held back, now that the window system is there.
void ReleaseStartupMessages() {
  qInstallMessageHandler(nullptr);
  for (const QString& held : heldBack) {
    std::fprintf(stderr, "%s\n", qPrintable(held));
  }
  heldBack.clear();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // fontconfig reads its configuration while Qt connects to the display;
    // the window's fonts wait for it.
    mercavela::FontConfigRead fontConfig;
    qInstallMessageHandler(HoldBackStartupMessages);
    mercavela::Application app(argc, argv);
    ReleaseStartupMessages();
    fontConfig.Wait();

    // Lets desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.mercavela.Mercavela"));

    // The game and its window, until the event loop ends.
    mercavela::RunningGame game(app);
    mercavela::UseWindowIcon(game.Form1());
    game.Form1().show();
    return QApplication::exec();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mercavela: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "mercavela: unknown failure at start-up\n");
  }
  return 1;
}
