#pragma once

#include <QListWidget>

namespace mercavela {

// A list box that holds one selection: once an entry is selected, the list
// is never emptied by the player, only moved to another entry, and only the
// primary button selects. Qt's own single selection lets Ctrl+click and
// Ctrl+Space deselect the entry, a press, drag or release in the free space
// below the entries clear it, and the other buttons select.
//
// The list also decides what counts as a click on it: every change of the
// selection by mouse or keyboard, and every release of the primary button
// inside the list, also one that changes nothing. Emptying and filling the
// list never counts while its signals are blocked.
class TListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit TListBox(QWidget* parent = nullptr);

 signals:
  // The player clicked the list. A release is reported before the list
  // itself answers it, so a handler sees the selection made by the press.
  void Click();

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  bool viewportEvent(QEvent* event) override;
};

}  // namespace mercavela
