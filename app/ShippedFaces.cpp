/*
 * Walks a fixed table of font families and, for each one Qt's database lacks, loads its files
 * before registering a substitution.
 */
#include "ShippedFaces.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace mercavela {

void UseShippedFaces(const QString& folder) {
  struct StandIn {
    QString family;
    QString standIn;
    QString files;
  };
  // The hyphen in the first pattern keeps the LiberationSansNarrow files out of it.
  const StandIn standIns[] = {
      {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("LiberationSans-*.ttf")},
      {QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow"),
       QStringLiteral("LiberationSansNarrow-*.ttf")},
  };
  const QDir dir(folder);
  for (const StandIn& face : standIns) {
    if (QFontDatabase::hasFamily(face.family)) {
      continue;
    }
    bool loaded = false;
    for (const QString& file : dir.entryList(QStringList{face.files}, QDir::Files, QDir::Name)) {
      // The load stands left of ||, since the other order would skip every file after the first
      // success.
      loaded = QFontDatabase::addApplicationFont(dir.filePath(file)) != -1 || loaded;
    }
    if (loaded || QFontDatabase::hasFamily(face.standIn)) {
      QFont::insertSubstitution(face.family, face.standIn);
    }
  }
}

}  // namespace mercavela
