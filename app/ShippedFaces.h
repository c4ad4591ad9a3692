#pragma once

#include <QString>

namespace mercavela {

// The window is laid out for Arial and Arial Narrow. Liberation Sans and
// Liberation Sans Narrow have their metrics; where the system lacks either
// face (a Windows without Office has no Arial Narrow, Wine has neither), the
// Liberation files in folder (LiberationSans-*.ttf,
// LiberationSansNarrow-*.ttf) are loaded for the program and stand in for it.
// A face the system has is left alone. Needs the application object.
void UseShippedFaces(const QString& folder);

}  // namespace mercavela
