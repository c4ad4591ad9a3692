#include "TListBox.h"

namespace mercavela {

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
  if (!index.isValid()) {
    return QItemSelectionModel::NoUpdate;  // no entry there: nothing changes
  }
  const auto command = QListWidget::selectionCommand(index, event);
  if (command.testFlag(QItemSelectionModel::Deselect) && !command.testFlag(QItemSelectionModel::Clear)) {
    return QItemSelectionModel::NoUpdate;  // the selected entry stays selected
  }
  return command;
}

}  // namespace mercavela
