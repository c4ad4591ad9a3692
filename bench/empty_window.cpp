// The smallest Qt Widgets programs with a window like the game's: the
// baselines for start-up time and memory. Built twice: "empty" shows nothing,
// "text" shows one line of text, which is what starts Qt's font system
// (fontconfig and the font database) that any window with text pays for.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
#ifdef WITH_TEXT
  window.setWindowTitle(QStringLiteral("text"));
  QLabel label(QStringLiteral("Marktplatz"), &window);
  label.move(48, 8);
#else
  window.setWindowTitle(QStringLiteral("empty"));
#endif
  window.resize(559, 335);
  window.show();
  return QApplication::exec();
}
