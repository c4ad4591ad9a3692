// The list box that holds one selection and decides what counts as a click.
#include "TListBox.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTransform>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace mercavela {
namespace {

// The device pixels Qt gives a rectangle of logical pixels under transform:
// each edge rounded on its own, as Qt rounds a widget's area (its clip) and
// every filled rectangle at a scale.
QRect DevicePixels(const QTransform& transform, const QRect& area) {
  const QPointF topLeft = transform.map(QPointF(area.topLeft()));
  const QPointF bottomRight = transform.map(QPointF(area.x() + area.width(), area.y() + area.height()));
  return QRect(QPoint(qRound(topLeft.x()), qRound(topLeft.y())),
               QPoint(qRound(bottomRight.x()) - 1, qRound(bottomRight.y()) - 1));
}

// The whole device pixels that a line one logical pixel wide takes at
// transform's scale: one up to 199 %, two from 200 %.
int LineWidth(const QTransform& transform) {
  return std::max(1, static_cast<int>(std::floor(transform.m11() + 1e-6)));
}

// Makes painter draw in device pixels; it returns the transform from
// logical pixels it had. The inverted transform is off by a few units in the
// last place, enough for a line on a whole device pixel to land on the pixel
// before it; a sixteenth of a pixel to the bottom right carries every
// coordinate past that, and rounds back to the same pixel.
QTransform DrawInDevicePixels(QPainter& painter) {
  constexpr qreal PastRoundingErrors = 1.0 / 16;
  const QTransform toDevice = painter.deviceTransform();
  painter.setWorldTransform(QTransform::fromTranslate(PastRoundingErrors, PastRoundingErrors) *
                            toDevice.inverted() * painter.worldTransform());
  return toDevice;
}

// A band of the given number of device pixels along the inside of area
// (device pixels), filled: as wide on every side.
void FillEdges(QPainter& painter, const QRect& area, int width, const QColor& colour) {
  const QRect inside = area.adjusted(width, width, -width, -width);
  painter.fillRect(QRect(area.left(), area.top(), area.width(), width), colour);
  painter.fillRect(QRect(area.left(), inside.bottom() + 1, area.width(), width), colour);
  painter.fillRect(QRect(area.left(), inside.top(), width, inside.height()), colour);
  painter.fillRect(QRect(inside.right() + 1, inside.top(), width, inside.height()), colour);
}

// An entry is as high in logical pixels at every scale: one line of its
// font in whole pixels, and the style's margins. The style measures the line
// exactly and rounds it up, and Qt for Windows measures a font differently
// once the screen is scaled: at 100 % with GDI's hinting (16 pixels of
// Liberation Sans are 17 high), at any other scale with DirectWrite and no
// hinting (17.875). Each entry of the Windows style would grow from 19
// pixels to 20, and the hold's seven entries would no longer fit the 139
// pixels inside its frame. The font's line spacing in whole pixels is the
// same at every scale, and on Linux it is what the style measures anyway.
class EntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int measured = qCeil(QFontMetricsF(option.font).height());
    size.rheight() += QFontMetrics(option.font).lineSpacing() - measured;
    return size;
  }
};

}  // namespace

TListBox::TListBox(QWidget* parent) : QListWidget(parent) {
  // The list's one column takes the entry delegate; Qt's own delegate stays
  // the list's default and is never asked. Qt connects a view to each
  // delegate by name, and replacing its default would cut its three
  // connections again by name as well, which costs twice as much as making
  // the new ones.
  setItemDelegateForColumn(0, new EntryDelegate(this));
  connect(this, &QListWidget::itemSelectionChanged, this, &TListBox::Click);
}

int TListBox::CurrentRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.row() : keptRow_;
}

void TListBox::KeepCurrentRow(int row) { keptRow_ = row; }

bool TListBox::event(QEvent* event) {
  const bool handled = QListWidget::event(event);
  if (event->type() == QEvent::Paint) {
    PaintFrame();
  }
  return handled;
}

// The style draws the frame as lines one logical pixel wide along the
// list's edges. At a scale such as 125, 150 or 175 % the edges fall between
// device pixels: Qt gives the list and its viewport whole device pixels, each
// edge rounded on its own, but the style's lines land where the unrounded
// edges put them. A line that lands before the list's first row or column of
// pixels is cut off, one that lands inside the viewport is painted over, and
// the list loses that side of its frame (Qt's QTBUG-86344). The rounding
// leaves at least one device pixel between the list's edge and its viewport
// on every side; the style's frame is drawn again there, in whole device
// pixels, on the list's own ground.
void TListBox::PaintFrame() {
  QPainter painter(this);
  if (painter.deviceTransform().type() > QTransform::TxScale) {
    return;  // rotated or sheared: Qt's frame stays as it is
  }
  // At a whole scale (100 %, 200 %) every edge falls on a device pixel and
  // the style's frame is whole already: nothing to draw again.
  const qreal scale = painter.deviceTransform().m11();
  if (std::abs(scale - std::round(scale)) < 1e-6) {
    return;
  }
  const QTransform toDevice = DrawInDevicePixels(painter);
  const QRect list = DevicePixels(toDevice, rect());
  const QRect contents = DevicePixels(toDevice, contentsRect());
  painter.setClipRegion(QRegion(list).subtracted(contents));
  painter.fillRect(list, palette().color(QPalette::Base));
  // The style draws at a whole scale, so its lines cover whole pixels.
  const int line = LineWidth(toDevice);
  painter.translate(list.topLeft());
  painter.scale(line, line);
  QStyleOptionFrame frame;
  initStyleOption(&frame);
  frame.rect = QRect(0, 0, list.width() / line, list.height() / line);
  style()->drawControl(QStyle::CE_ShapedFrame, &frame, &painter, this);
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

// The entry kept through a rebuild becomes current now. Without one, Qt would
// make the first entry current when the list gets the focus, so the first
// Down would move on to the second entry; here the list stays without a
// current entry until a key or a click chooses.
void TListBox::focusInEvent(QFocusEvent* event) {
  if (!currentIndex().isValid() && keptRow_ >= 0 && keptRow_ < count()) {
    selectionModel()->setCurrentIndex(model()->index(keptRow_, 0), QItemSelectionModel::NoUpdate);
  }
  keptRow_ = -1;
  gainingFocus_ = true;
  QListWidget::focusInEvent(event);
  gainingFocus_ = false;
  if (event->reason() != Qt::MouseFocusReason) {
    QMetaObject::invokeMethod(this, &TListBox::ReportFocus, Qt::QueuedConnection);
  }
}

// Qt announces the list itself once it has the focus; a screen reader then
// hears the entry the keys go on from, or that none is selected.
void TListBox::ReportFocus() {
  if (!hasFocus()) {
    return;
  }
  const QModelIndex current = currentIndex();
  if (current.isValid()) {
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(current.row());
    QAccessible::updateAccessibility(&focus);
  }
  if (selectionModel()->selectedIndexes().isEmpty()) {
    emit EnteredWithoutSelection();
  }
}

// The keyboard focus shows plainly: a frame in the highlight's colour, two
// lines wide, around the inside of the list, and one line around the entry
// the keys go on from while it is not selected. The style's own dotted focus
// line is too faint to find. Both are filled in whole device pixels inside
// the pixels Qt gives the list and the entry: a line stroked where an edge
// falls between device pixels would land on either side of it, as each Qt
// version rounds it, even outside the entry.
void TListBox::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (!hasFocus()) {
    return;
  }
  QPainter painter(viewport());
  if (painter.deviceTransform().type() > QTransform::TxScale) {
    return;
  }
  const QColor highlight = palette().color(QPalette::Highlight);
  const QTransform toDevice = DrawInDevicePixels(painter);
  const auto lines = [&toDevice](int count) { return std::max(1, qRound(count * toDevice.m11())); };
  FillEdges(painter, DevicePixels(toDevice, viewport()->rect()), lines(2), highlight);
  const QModelIndex current = currentIndex();
  if (current.isValid() && !selectionModel()->isSelected(current)) {
    FillEdges(painter, DevicePixels(toDevice, visualRect(current)), lines(1), highlight);
  }
}

QModelIndex TListBox::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  if (gainingFocus_) {
    return {};
  }
  // Without a current entry Qt starts every key at the first entry; End and
  // Page Down go to the last one, as they do from the top of the list.
  const bool toLast = cursorAction == MoveEnd || cursorAction == MovePageDown;
  QModelIndex next = !currentIndex().isValid() && toLast && count() > 0
                         ? model()->index(count() - 1, 0)
                         : QListWidget::moveCursor(cursorAction, modifiers);
  if (next.isValid() && IsSeparator(next.row())) {
    // Past the separator in the direction of the move, or back where the
    // move came from when there is nothing beyond it.
    const bool up = cursorAction == MoveUp || cursorAction == MovePageUp || cursorAction == MoveHome ||
                    cursorAction == MovePrevious || cursorAction == MoveLeft;
    const int beyond = next.row() + (up ? -1 : 1);
    const int back = next.row() + (up ? 1 : -1);
    const int row = beyond >= 0 && beyond < count() ? beyond : back;
    next = row >= 0 && row < count() ? model()->index(row, 0) : QModelIndex();
  }
  return next;
}

bool TListBox::IsSeparator(int row) const {
  const QListWidgetItem* entry = item(row);
  return entry != nullptr && entry->data(SeparatorRole).toBool();
}

}  // namespace mercavela
