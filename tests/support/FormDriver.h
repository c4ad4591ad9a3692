// The one form driver: the tests and benchmarks play the window through it.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TListBox.h"

namespace mercavela::testing_support {

// Plays the game's window the way a player does, through real Qt input
// events, and reads back what the player sees. Controls are found by the
// names the form gives them. Needs no test framework: a missing control
// throws.
class FormDriver {
 public:
  explicit FormDriver(QWidget& form) : form_(form) {}

  // The control named name, of type T.
  template <typename T>
  T* Control(const char* name) const {
    auto* control = form_.findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) {
      throw std::logic_error(std::string("the window has no control named ") + name);
    }
    return control;
  }

  TListBox* Market() const { return Control<TListBox>("ListBox1"); }
  TListBox* Hold() const { return Control<TListBox>("ListBox2"); }
  TListBox* Ports() const { return Control<TListBox>("ListBox3"); }
  QLineEdit* Quantity() const { return Control<QLineEdit>("Edit1"); }
  QLabel* PortLabel() const { return Control<QLabel>("Label2"); }
  QPushButton* Buy() const { return Control<QPushButton>("Button1"); }
  QPushButton* Sell() const { return Control<QPushButton>("Button2"); }
  QPushButton* Sail() const { return Control<QPushButton>("Button3"); }

  // Selects everything in the quantity box and types text over it, one key
  // at a time; an empty text deletes what was there. A character outside
  // ASCII arrives as a keyboard layout delivers it: the key code of its
  // upper-case form, the character itself as the key's text.
  void Type(const QString& text) const {
    QLineEdit* box = Quantity();
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
      QTest::keyClick(box, Qt::Key_Backspace);
      return;
    }
    for (const QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(box, c.toLatin1());
      } else {
        QTest::sendKeyEvent(QTest::Click, box, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
      }
    }
  }

  // Selects everything in the quantity box and pastes text over it with
  // Ctrl+V from the clipboard, the way a player enters a long text.
  void Paste(const QString& text) const {
    QLineEdit* box = Quantity();
    box->setFocus(Qt::TabFocusReason);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  }

  // Gives list the focus and presses key there, e.g. Qt::Key_Down.
  void PressKey(TListBox* list, Qt::Key key) const {
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, key);
  }

  // Clicks the entry in row of list, scrolling it into view first, and
  // returns the row selected while the button is down (see ClickAt).
  int ClickEntry(TListBox* list, int row, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = {}) const {
    if (row < 0 || row >= list->Count()) {
      throw std::logic_error("no row " + std::to_string(row) + " in " + list->objectName().toStdString());
    }
    if (!list->EntriesArea().contains(list->EntryRect(row).center())) {
      list->ScrollToEntry(row);
    }
    return ClickAt(list, list->EntryRect(row).center(), button, modifiers);
  }

  // Whether list shows free space below its last entry, where a click hits
  // no entry.
  static bool HasSpaceBelowEntries(const TListBox* list) {
    const QRect last = list->EntryRect(list->Count() - 1);
    return (last.bottom() + list->EntriesArea().bottom()) / 2 > last.bottom() + 1;
  }

  // A point in the free space below the last entry of list.
  static QPoint BelowEntries(const TListBox* list) {
    if (!HasSpaceBelowEntries(list)) {
      throw std::logic_error(list->objectName().toStdString() + " has no free space below its entries");
    }
    const QRect last = list->EntryRect(list->Count() - 1);
    return {last.center().x(), (last.bottom() + list->EntriesArea().bottom()) / 2};
  }

  // Clicks the free space below the last entry of list; returns the row
  // selected while the button is down.
  int ClickBelowEntries(TListBox* list, Qt::MouseButton button = Qt::LeftButton) const {
    return ClickAt(list, BelowEntries(list), button);
  }

  // Presses and releases button at point of the list (its own coordinates),
  // and returns the row selected while the button is down: the list reports
  // the click before it answers the release itself.
  int ClickAt(TListBox* list, QPoint point, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = {}) const {
    QTest::mousePress(list, button, modifiers, point);
    const int rowWhileDown = SelectedRow(list);
    QTest::mouseRelease(list, button, modifiers, point);
    return rowWhileDown;
  }

  // Presses on one point of list, drags to another and lets go there.
  void Drag(TListBox* list, QPoint from, QPoint to) const {
    QTest::mousePress(list, Qt::LeftButton, {}, from);
    QTest::mouseMove(list, to);
    QTest::mouseRelease(list, Qt::LeftButton, {}, to);
  }

  void Press(QPushButton* button) const { QTest::mouseClick(button, Qt::LeftButton); }

  // The entries of a list as the player reads them.
  static std::vector<std::string> Texts(const TListBox* list) {
    std::vector<std::string> texts;
    for (int row = 0; row < list->Count(); ++row) {
      texts.push_back(list->Text(row).toStdString());
    }
    return texts;
  }
  std::vector<std::string> MarketTexts() const { return Texts(Market()); }
  std::vector<std::string> HoldTexts() const { return Texts(Hold()); }

  // The selected row of list counted from 0, or -1.
  static int SelectedRow(const TListBox* list) { return list->SelectedRow(); }

 private:
  QWidget& form_;
};

// Runs answer on every message box the moment it is shown, from inside the
// box's own event loop, and counts the boxes. No timer races the dialog.
class DialogWatcher : public QObject {
 public:
  explicit DialogWatcher(std::function<void(QMessageBox&)> answer) : answer_(std::move(answer)) {
    QApplication::instance()->installEventFilter(this);
  }
  ~DialogWatcher() override { QApplication::instance()->removeEventFilter(this); }
  DialogWatcher(const DialogWatcher&) = delete;
  DialogWatcher& operator=(const DialogWatcher&) = delete;

  int Shown() const { return shown_; }

  // Presses OK.
  static void Ok(QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) {
        ++shown_;
        // Show comes before the box's event loop runs; answer from inside it.
        QMetaObject::invokeMethod(
            box,
            [this, guarded = QPointer<QMessageBox>(box)] {
              if (guarded != nullptr && guarded->isVisible()) {
                answer_(*guarded);
              }
            },
            Qt::QueuedConnection);
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(QMessageBox&)> answer_;
  int shown_ = 0;
};

}  // namespace mercavela::testing_support
