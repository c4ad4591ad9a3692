#include "TListBox.h"

#include <QMouseEvent>

namespace mercavela {

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemSelectionChanged, this, &TListBox::Click);
}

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

bool TListBox::viewportEvent(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
      type == QEvent::MouseButtonRelease || type == QEvent::MouseMove) {
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const bool hovering = type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton;
    const bool primary = type == QEvent::MouseMove ? mouse->buttons().testFlag(Qt::LeftButton)
                                                   : mouse->button() == Qt::LeftButton;
    if (!hovering && !primary) {
      return true;  // the other buttons select nothing
    }
    if (type == QEvent::MouseButtonRelease) {
      emit Click();
    }
  }
  return QListWidget::viewportEvent(event);
}

}  // namespace mercavela
