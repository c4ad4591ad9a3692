#include <QIcon>
#include <cstdio>
#include <exception>

#include "Application.h"
#include "Game.h"
#include "PriceSource.h"
#include "TForm1.h"

int main(int argc, char** argv) {
  try {
    mercavela::Application app(argc, argv);
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
      icon.addFile(QStringLiteral(":/icons/mercavela-%1.png").arg(size));
    }
    QApplication::setWindowIcon(icon);
    // Lets desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.mercavela.Mercavela"));

    // The running game and its one price source live as long as the window.
    mercavela::Game game;
    mercavela::PriceSource prices;
    mercavela::TForm1 Form1(game, prices,
                            [&app](const std::exception_ptr& failure) { app.ReportFailure(failure); });
    Form1.show();
    return QApplication::exec();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mercavela: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "mercavela: unknown failure at start-up\n");
  }
  return 1;
}
