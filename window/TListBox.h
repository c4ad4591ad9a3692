#pragma once

#include <QListWidget>

namespace mercavela {

// A list box that holds one selection: once an entry is selected, the list
// is never emptied by the player, only moved to another entry, and only the
// primary button selects. Qt's own single selection lets Ctrl+click and
// Ctrl+Space deselect the entry, a press, drag or release in the free space
// below the entries clear it, and the other buttons select.
class TListBox : public QListWidget {
  Q_OBJECT

 public:
  using QListWidget::QListWidget;

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  bool viewportEvent(QEvent* event) override;
};

}  // namespace mercavela
