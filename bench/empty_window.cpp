// The smallest Qt Widgets programs with a window like the game's: the
// baselines for start-up time and memory. Built three times: "empty" shows
// nothing; "text" shows one line of text, which is what starts Qt's font
// system (fontconfig and the font database) that any window with text pays
// for; "fonts" shows three lines in the faces the game's window shows, Arial,
// Arial Narrow and Arial Narrow italic, at the game's sizes, and like the game
// loads no other font.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include "StoredWindow.h"

namespace {

[[maybe_unused]] QFont PixelFont(const QString& family, int pixels, bool italic = false) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setItalic(italic);
  return font;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
#if defined(WITH_FONTS)
  window.setWindowTitle(QStringLiteral("fonts"));
  window.setFont(PixelFont(QStringLiteral("Arial"), 16));
  QLabel label(QStringLiteral("Marktplatz"), &window);
  label.move(48, 8);
  QLabel narrow(QStringLiteral("Menge"), &window);
  narrow.setFont(PixelFont(QStringLiteral("Arial Narrow"), 16));
  narrow.move(202, 8);
  QLabel italic(QStringLiteral("Alexandria"), &window);
  italic.setFont(PixelFont(QStringLiteral("Arial Narrow"), 19, true));
  italic.move(216, 280);
#elif defined(WITH_TEXT)
  window.setWindowTitle(QStringLiteral("text"));
  QLabel label(QStringLiteral("Marktplatz"), &window);
  label.move(48, 8);
#else
  window.setWindowTitle(QStringLiteral("empty"));
#endif
  window.resize(mercavela::StoredWindow.size());
  window.show();
  return QApplication::exec();
}
