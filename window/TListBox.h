// The list box of the market, the hold and the ports.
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
//
// At every scale the list shows its whole frame and focus lines, drawn in
// whole device pixels, also where its edges fall between device pixels, and
// its entries are as high in logical pixels as at 100 %.
//
// For the keyboard and a screen reader: focus alone makes no entry current,
// so in a list without a current entry the first key selects the first entry
// (End and Page Down the last); entering the list by keyboard reports its
// current entry to the screen reader; and the keys pass over an entry marked
// as a separator.
class TListBox : public QListWidget {
  Q_OBJECT

 public:
  // An item whose data under this role is true is a separator: the arrow,
  // page, Home and End keys pass over it.
  static constexpr int SeparatorRole = Qt::UserRole;

  explicit TListBox(QWidget* parent = nullptr);

  // The row the keys go on from: the current entry's, or the row kept for
  // the next time the list gets the focus; -1 for none.
  int CurrentRow() const;

  // Makes row the current entry, without selecting it, once the list next
  // gets the focus, so the keys go on from there. Made current at once, Qt
  // would report the entry as focused while another control has the focus.
  void KeepCurrentRow(int row);

 signals:
  // The player clicked the list. A release is reported before the list
  // itself answers it, so a handler sees the selection made by the press.
  void Click();

  // The list received the keyboard focus with no entry selected.
  void EnteredWithoutSelection();

 protected:
  bool event(QEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event = nullptr) const override;
  bool viewportEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

 private:
  void PaintFrame();
  void ReportFocus();
  bool IsSeparator(int row) const;

  bool gainingFocus_ = false;
  int keptRow_ = -1;
};

}  // namespace mercavela
