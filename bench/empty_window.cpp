// The smallest Qt Widgets program with a window like the game's: the baseline
// for start-up time and memory.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("empty"));
  window.resize(559, 335);
  window.show();
  return QApplication::exec();
}
