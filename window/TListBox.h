// The list box of the market, the hold and the ports.
#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QString>
#include <vector>

class QScrollBar;
class QStyleOptionViewItem;

namespace mercavela {

// A list box that holds one selection: once an entry is selected, the list
// is never emptied by the player, only moved to another entry, and only the
// primary button selects. Ctrl+click and Ctrl+Space on the selected entry
// leave it selected, and a press, drag or release in the free space below
// the entries changes nothing.
//
// The list also decides what counts as a click on it: every change of the
// selection by mouse or keyboard, and every release of the primary button
// pressed inside the list, also one that changes nothing. Emptying and
// filling the list never counts while its signals are blocked.
//
// At every scale the list shows its whole frame and focus lines, drawn in
// whole device pixels, also where its edges fall between device pixels, and
// its entries are as high in logical pixels as at 100 %.
//
// For the keyboard and a screen reader: focus alone makes no entry current,
// so in a list without a current entry the first key selects the first entry
// (End and Page Down the last); entering the list by keyboard reports its
// current entry to the screen reader; and the keys pass over an entry marked
// as a separator. The arrows, Page Up and Down, Home and End move the
// selection, Space selects the current entry, a typed letter the next entry
// that begins with what was typed, and Ctrl+C copies the current entry's
// text. A screen reader sees a list whose items are named by their spoken
// texts, selected, focused (current) and selectable, and hears the current
// entry when it changes.
//
// The list is a frame of its own, not one of Qt's item views: it paints its
// entries with the style's item view element and needs no model, selection
// model or delegate. A scroll bar is made only when the entries are higher
// than the list.
class TListBox : public QFrame {
  Q_OBJECT

 public:
  explicit TListBox(QWidget* parent = nullptr);
  ~TListBox() override;

  TListBox(const TListBox&) = delete;
  TListBox& operator=(const TListBox&) = delete;

  // Adds an entry at the end: its text, the text a screen reader speaks for
  // it (the shown text when empty), and whether the keys pass over it.
  void AddEntry(const QString& shown, const QString& spoken = {}, bool separator = false);
  // Removes every entry; a selection it held is gone, which is a change of
  // the selection (a click, unless the signals are blocked).
  void Clear();

  int Count() const { return static_cast<int>(entries_.size()); }
  QString Text(int row) const;
  QString SpokenText(int row) const;
  bool IsSeparator(int row) const;

  // The selected row, or -1 for none.
  int SelectedRow() const { return selected_; }
  // Makes row current and selects it, as a program does: no click.
  void SelectRow(int row);

  // The row the keys go on from: the current entry's, or the row kept for
  // the next time the list gets the focus; -1 for none.
  int CurrentRow() const;

  // Makes row the current entry, without selecting it, once the list next
  // gets the focus, so the keys go on from there. Made current at once, the
  // entry would be reported as focused while another control has the focus.
  void KeepCurrentRow(int row);

  // Where the entries are shown, inside the frame and left of a scroll bar,
  // and where the entry in row is, scrolled, in the list's coordinates.
  QRect EntriesArea() const;
  QRect EntryRect(int row) const;
  // The row at point (list coordinates), or -1 where no entry is.
  int RowAt(QPoint point) const;
  // Scrolls so that the entry in row shows whole.
  void ScrollToEntry(int row);
  // The scroll bar, while the entries need one; otherwise null.
  QScrollBar* ScrollBar() const { return scrollBar_; }
  // The width the widest entry needs to show its whole text.
  int WidestEntry() const;

 signals:
  // The player clicked the list. A release is reported before the list
  // itself answers it, so a handler sees the selection made by the press.
  void Click();

  // The list received the keyboard focus with no entry selected.
  void EnteredWithoutSelection();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class ListAccessible;
  friend class EntryAccessible;

  struct Entry {
    QString shown;
    QString spoken;
    bool separator;
  };

  enum class Move { Up, Down, PageUp, PageDown, Home, End };

  int EntryHeight() const;
  int NextRow(Move move) const;
  void InitOption(QStyleOptionViewItem& option) const;
  QRect InsideFrame() const;
  void KeyboardSearch(const QString& typed);
  void PressAt(QPoint point, Qt::KeyboardModifiers modifiers);
  void SetCurrent(int row, bool scroll = true);
  void Select(int row);
  void ReportFocus();
  void PaintFrame();
  void PaintFocus();
  void SendAccessible(int type, int row) const;
  void UpdateScrollBar();
  int ScrollOffset() const;
  void ForgetAccessibleEntries();

  std::vector<Entry> entries_;
  int selected_ = -1;
  int current_ = -1;
  int keptRow_ = -1;
  int pressedRow_ = -1;
  bool pressedInside_ = false;
  mutable int entryHeight_ = -1;  // measured on first use, again when the font or style changes
  QScrollBar* scrollBar_ = nullptr;
  QString typed_;  // what was typed for the search, while the keys come quickly
  QElapsedTimer typing_;
  mutable std::vector<unsigned> accessibleEntries_;  // the screen reader's entries by row, 0 for none yet
};

}  // namespace mercavela
