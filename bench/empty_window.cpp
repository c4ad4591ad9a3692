// The smallest Qt Widgets programs with a window like the game's: the
// baselines for start-up time and memory. Built three times: "empty" shows
// nothing; "text" shows one line of text, which is what starts Qt's font
// system (fontconfig and the font database) that any window with text pays
// for; "fonts" shows three lines in the faces the game's window shows, Arial,
// Arial Narrow and Arial Narrow italic or their stand-ins, at the game's
// sizes, asked for as the game asks for them, and like the game loads no
// other font.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include "StoredWindow.h"
#include "WindowFaces.h"
#if defined(WITH_FONTS) && defined(Q_OS_WIN)
#include "ShippedFaces.h"
#endif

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
#ifdef Q_OS_WIN
  mercavela::UseShippedFaces(QApplication::applicationDirPath() + QStringLiteral("/fonts"));
#endif
  window.setWindowTitle(QStringLiteral("fonts"));
  const mercavela::WindowFaces faces = mercavela::WindowFaces::Installed();
  window.setFont(PixelFont(faces.sans, 16));
  QLabel label(QStringLiteral("Marktplatz"), &window);
  label.move(48, 8);
  QLabel narrow(QStringLiteral("Menge"), &window);
  narrow.setFont(PixelFont(faces.narrow, 16));
  narrow.move(202, 8);
  QLabel italic(QStringLiteral("Alexandria"), &window);
  italic.setFont(PixelFont(faces.narrow, 19, true));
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
