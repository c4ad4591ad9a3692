// Prints the palette a plain Qt Widgets application gets on this desktop, so
// the end-to-end tests can tell whether a desktop colour scheme is in force:
//   Window=#rrggbb WindowText=#rrggbb Base=#rrggbb Text=#rrggbb
#include <QApplication>
#include <QPalette>
#include <cstdio>

int main(int argc, char** argv) {
  const QApplication app(argc, argv);
  const QPalette palette = QApplication::palette();
  std::printf("Window=%s WindowText=%s Base=%s Text=%s\n", qPrintable(palette.color(QPalette::Window).name()),
              qPrintable(palette.color(QPalette::WindowText).name()),
              qPrintable(palette.color(QPalette::Base).name()),
              qPrintable(palette.color(QPalette::Text).name()));
  return 0;
}
