// The screen reader's voice of the window: results of actions that move no focus.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace mercavela {

// Speaks a short message through a screen reader, where one listens: the
// result of an action that moves no focus, such as a trade or a sailing.
//
// The announcer is a hidden notification. Qt 6.8 and later send the standard
// announcement event from it. Older Qt has none; there the notification is
// shown anew with each message, which Orca reads out as it appears. Either way the message goes
// out once the event at hand is done, after Qt's own accessibility events
// for it, so the entry a key moved to is heard before what it brought.
class Announcer : public QWidget {
  Q_OBJECT

 public:
  explicit Announcer(QWidget* window);

  // The message last announced, or empty before the first.
  QString Message() const { return message_; }

  // Queues message; the same message queued twice before the queue goes out
  // (a click that both selects and releases) is said once.
  void Announce(const QString& message);

 signals:
  // A message went out to the screen reader.
  void Announced(const QString& message);

 private:
  void SendPending();
  void Send();

  QStringList pending_;
  QString message_;
};

}  // namespace mercavela
