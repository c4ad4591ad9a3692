// Sends a message to a screen reader: Qt's announcement, or a hidden notification.
#include "Announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QtGlobal>
#include <utility>

#include "AccessibleFactory.h"

namespace mercavela {
namespace {

// What a screen reader reads of the hidden notification: its message.
class NotificationAccessible : public QAccessibleWidget {
 public:
  explicit NotificationAccessible(Announcer* announcer)
      : QAccessibleWidget(announcer, QAccessible::Notification) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      // The cast holds because the constructor accepts nothing but an Announcer.
      return static_cast<const Announcer*>(widget())->Message();
    }
    return QAccessibleWidget::text(t);
  }
};

}  // namespace

Announcer::Announcer(QWidget* window) : QWidget(window) {
  InstallAccessibleFactory<Announcer, NotificationAccessible>();
  setObjectName(QStringLiteral("Announcer"));
  setFocusPolicy(Qt::NoFocus);
  setGeometry(0, 0, 0, 0);
  hide();
}

void Announcer::Announce(const QString& message) {
  // Only the newest waiting message is compared: A, A, B, A goes out as A, B, A.
  if (!pending_.isEmpty() && pending_.last() == message) {
    return;
  }
  // The first message into an empty queue posts the one call that sends it and those added before
  // it runs.
  if (pending_.isEmpty()) {
    QMetaObject::invokeMethod(this, &Announcer::SendPending, Qt::QueuedConnection);
  }
  pending_.append(message);
}

void Announcer::SendPending() {
  // The queue is emptied before sending, so an Announce made from a slot on Announced posts a
  // fresh call and leaves this loop's list unchanged.
  const QStringList messages = std::exchange(pending_, {});
  for (const QString& message : messages) {
    message_ = message;
    Send();
  }
}

void Announcer::Send() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  // From the notification, not from the window: Orca 48 takes every
  // announcement from a notification, but drops one from an object without
  // the focus, such as the window, that comes within a tenth of a second of
  // the one before, and the second of two quick presses of a button went
  // unheard.
  QAccessibleAnnouncementEvent event(this, message_);
  QAccessible::updateAccessibility(&event);
#else
  // Orca reads a notification whenever it is shown.
  QAccessibleEvent event(this, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&event);
#endif
  emit Announced(message_);
}

}  // namespace mercavela
