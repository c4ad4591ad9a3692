// The accessible interface of one of the window's own widget classes, made for Qt's accessibility.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QString>

namespace mercavela {

// Has Qt's accessibility make an Accessible for every Widget it is asked
// about, from the first call on, once per process: a widget class calls it
// in its constructor, so a program that never makes the widget installs
// nothing. Accessible is made from a Widget*.
template <typename Widget, typename Accessible>
void InstallAccessibleFactory() {
  static const bool installed = [] {
    QAccessible::installFactory([](const QString& /*className*/, QObject* object) -> QAccessibleInterface* {
      if (auto* widget = qobject_cast<Widget*>(object)) {
        return new Accessible(widget);
      }
      return nullptr;
    });
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace mercavela
