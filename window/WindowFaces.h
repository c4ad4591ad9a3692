// The two faces the window is drawn in, as the program asks for them.
#pragma once

#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace mercavela {

// The window is laid out for Arial and Arial Narrow. Where the system lacks
// either, it asks for Liberation Sans or Liberation Sans Narrow, made to the
// same metrics: the faces that fontconfig's aliases put in their place, and
// that the program ships for Windows. Asked for by name, a stand-in spares Qt
// and fontconfig their search for a substitute, a sort of every installed
// face for each of the window's three fonts, at every start. Without either
// face the window asks for Arial and gets whatever the system substitutes.
struct WindowFaces {
  QString sans;
  QString narrow;

  // The faces for the fonts installed now. Needs the application object; the
  // first call reads the font database in.
  static WindowFaces Installed() {
    const QStringList installed = QFontDatabase::families();
    // A family that more than one foundry makes is listed as "Family [Foundry]".
    const auto has = [&installed](const QString& family) {
      return std::any_of(installed.begin(), installed.end(), [&family](const QString& listed) {
        return listed == family || (listed.startsWith(family) && listed.mid(family.size()).startsWith(u" ["));
      });
    };
    const auto face = [&has](const QString& family, const QString& standIn) {
      return has(family) || !has(standIn) ? family : standIn;
    };
    return {face(QStringLiteral("Arial"), QStringLiteral("Liberation Sans")),
            face(QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"))};
  }
};

}  // namespace mercavela
