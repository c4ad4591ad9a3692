// The list box that holds one selection and decides what counts as a click.
#include "TListBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QTransform>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <utility>

#include "AccessibleFactory.h"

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

// Qt's Windows styles (Vista, and 11, which is made from it) draw an item
// view unlike other widgets: its frame two pixels wide where other frames
// have one, a selected entry's text dark on the system's light selection,
// and no focus line around the current entry of a list of one selection
// until the keyboard has moved the focus. They ask the widget whether it is
// an item view, which the list box is not, so it sets the same up itself.
bool DrawsItemViewsApart(const QStyle* style) { return style->inherits("QWindowsVistaStyle"); }

}  // namespace

// What a screen reader sees of one entry: a list item named by its spoken
// text, selectable, selected, and focused while it is the current entry, as
// Qt reports the items of its own lists. Its one action selects it.
class EntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  EntryAccessible(TListBox* list, int row) : list_(list), row_(row) {}

  bool isValid() const override { return list_ != nullptr && row_ < list_->Count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return parent() != nullptr ? parent()->window() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_); }
  QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
  QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}

  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && isValid() ? list_->SpokenText(row_) : QString();
  }

  QRect rect() const override {
    return isValid() ? list_->EntryRect(row_).translated(list_->mapToGlobal(QPoint(0, 0))) : QRect();
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      return state;
    }
    if (!QRect(list_->mapToGlobal(QPoint(0, 0)), list_->size()).intersects(rect())) {
      state.invisible = true;
    }
    state.selected = row_ == list_->SelectedRow();
    state.focused = row_ == list_->current_;
    state.selectable = true;
    state.focusable = true;
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {toggleAction()}; }
  QStringList keyBindingsForAction(const QString& /*actionName*/) const override { return {}; }
  TListBox* List() const { return list_; }
  int Row() const { return row_; }

  void doAction(const QString& actionName) override {
    if (actionName == toggleAction() && isValid()) {
      list_->Select(row_);  // the one selection cannot be toggled off
    }
  }

 private:
  QPointer<TListBox> list_;
  int row_;
};

// What a screen reader sees of the list: a list with one item for each entry.
class ListAccessible : public QAccessibleWidget {
 public:
  explicit ListAccessible(TListBox* list) : QAccessibleWidget(list, QAccessible::List) {}

  int childCount() const override { return List()->Count(); }

  QAccessibleInterface* child(int index) const override {
    TListBox* list = List();
    if (index < 0 || index >= list->Count()) {
      return nullptr;
    }
    auto& ids = list->accessibleEntries_;
    ids.resize(static_cast<std::size_t>(list->Count()), 0);
    auto& id = ids[static_cast<std::size_t>(index)];
    if (id == 0) {
      id = QAccessible::registerAccessibleInterface(new EntryAccessible(list, index));
    }
    return QAccessible::accessibleInterface(id);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* entry = dynamic_cast<const EntryAccessible*>(child);
    return entry != nullptr && entry->isValid() && entry->List() == List() ? entry->Row() : -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    TListBox* list = List();
    const int row = list->RowAt(list->mapFromGlobal(QPoint(x, y)));
    return row < 0 ? nullptr : child(row);
  }

 private:
  TListBox* List() const { return static_cast<TListBox*>(widget()); }
};

TListBox::TListBox(QWidget* parent) : QFrame(parent) {
  InstallAccessibleFactory<TListBox, ListAccessible>();
  // The frame and focus of Qt's item views: a sunken panel on the list's
  // ground, reached by Tab and by a click.
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setBackgroundRole(QPalette::Base);
  setFocusPolicy(Qt::StrongFocus);
}

// Inside the frame, and inside the second pixel of a Windows style's frame
// around an item view.
QRect TListBox::InsideFrame() const {
  const int pad = DrawsItemViewsApart(style()) ? 1 : 0;
  return contentsRect().adjusted(pad, pad, -pad, -pad);
}

TListBox::~TListBox() { ForgetAccessibleEntries(); }

void TListBox::AddEntry(const QString& shown, const QString& spoken, bool separator) {
  entries_.push_back({shown, spoken, separator});
  if (QAccessible::isActive()) {
    QAccessibleTableModelChangeEvent inserted(this, QAccessibleTableModelChangeEvent::RowsInserted);
    inserted.setFirstRow(Count() - 1);
    inserted.setLastRow(Count() - 1);
    QAccessible::updateAccessibility(&inserted);
  }
  UpdateScrollBar();
  update();
}

void TListBox::Clear() {
  if (selected_ >= 0) {
    const int was = std::exchange(selected_, -1);
    SendAccessible(QAccessible::SelectionRemove, was);
    emit Click();
  }
  current_ = -1;
  pressedRow_ = -1;
  entries_.clear();
  ForgetAccessibleEntries();
  if (QAccessible::isActive()) {
    QAccessibleTableModelChangeEvent reset(this, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
  }
  UpdateScrollBar();
  update();
}

QString TListBox::Text(int row) const {
  return row >= 0 && row < Count() ? entries_[static_cast<std::size_t>(row)].shown : QString();
}

QString TListBox::SpokenText(int row) const {
  if (row < 0 || row >= Count()) {
    return {};
  }
  const Entry& entry = entries_[static_cast<std::size_t>(row)];
  return entry.spoken.isEmpty() ? entry.shown : entry.spoken;
}

bool TListBox::IsSeparator(int row) const {
  return row >= 0 && row < Count() && entries_[static_cast<std::size_t>(row)].separator;
}

void TListBox::SelectRow(int row) {
  if (row >= 0 && row < Count()) {
    Select(row);
    SetCurrent(row);
  }
}

int TListBox::CurrentRow() const { return current_ >= 0 ? current_ : keptRow_; }

void TListBox::KeepCurrentRow(int row) { keptRow_ = row; }

QRect TListBox::EntriesArea() const {
  QRect area = InsideFrame();
  if (scrollBar_ != nullptr) {
    area.setRight(scrollBar_->geometry().left() - 1);
  }
  return area;
}

QRect TListBox::EntryRect(int row) const {
  const QRect area = EntriesArea();
  const int height = EntryHeight();
  return {area.left(), area.top() + (row * height) - ScrollOffset(), area.width(), height};
}

int TListBox::RowAt(QPoint point) const {
  const QRect area = EntriesArea();
  if (!area.contains(point) || Count() == 0) {
    return -1;
  }
  const int row = (point.y() - area.top() + ScrollOffset()) / EntryHeight();
  return row < Count() ? row : -1;
}

int TListBox::ScrollOffset() const { return scrollBar_ != nullptr ? scrollBar_->value() * EntryHeight() : 0; }

void TListBox::ScrollToEntry(int row) {
  if (scrollBar_ == nullptr || row < 0 || row >= Count()) {
    return;
  }
  const int whole = std::max(1, EntriesArea().height() / EntryHeight());
  if (row < scrollBar_->value()) {
    scrollBar_->setValue(row);
  } else if (row >= scrollBar_->value() + whole) {
    scrollBar_->setValue(row - whole + 1);
  }
}

// The style's options for an entry, as Qt's list view sets them up.
void TListBox::InitOption(QStyleOptionViewItem& option) const {
  option.initFrom(this);
  option.state &= ~QStyle::State_MouseOver;
  option.font = font();
  option.fontMetrics = QFontMetrics(option.font);
  if (!hasFocus()) {
    option.state &= ~QStyle::State_Active;  // a list without the focus draws inactive
  }
  option.state &= ~QStyle::State_HasFocus;
  const int icon = style()->pixelMetric(QStyle::PM_ListViewIconSize, nullptr, this);
  option.decorationSize = QSize(icon, icon);
  option.decorationPosition = QStyleOptionViewItem::Left;
  option.decorationAlignment = Qt::AlignCenter;
  option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  option.textElideMode = Qt::ElideRight;
  option.showDecorationSelected =
      style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this);
  option.locale = locale();
  option.locale.setNumberOptions(QLocale::OmitGroupSeparator);
  option.widget = this;
  option.features |= QStyleOptionViewItem::HasDisplay;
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
int TListBox::EntryHeight() const {
  if (entryHeight_ < 0) {
    QStyleOptionViewItem option;
    InitOption(option);
    option.text = QStringLiteral("X");
    const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    const int measured = qCeil(QFontMetricsF(option.font).height());
    entryHeight_ = std::max(1, size.height() + QFontMetrics(option.font).lineSpacing() - measured);
  }
  return entryHeight_;
}

int TListBox::WidestEntry() const {
  QStyleOptionViewItem option;
  InitOption(option);
  int widest = 0;
  for (const Entry& entry : entries_) {
    option.text = entry.shown;
    widest =
        std::max(widest, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width());
  }
  return widest;
}

// The scroll bar is there only while the entries are higher than the list;
// it scrolls by whole entries.
void TListBox::UpdateScrollBar() {
  const QRect area = InsideFrame();
  const int whole = std::max(1, area.height() / EntryHeight());
  if (Count() * EntryHeight() <= area.height()) {
    delete std::exchange(scrollBar_, nullptr);
    return;
  }
  if (scrollBar_ == nullptr) {
    scrollBar_ = new QScrollBar(Qt::Vertical, this);
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    connect(scrollBar_, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
  }
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrollBar_);
  scrollBar_->setGeometry(area.right() - extent + 1, area.top(), extent, area.height());
  scrollBar_->setRange(0, Count() - whole);
  scrollBar_->setPageStep(whole);
  scrollBar_->show();
}

void TListBox::ForgetAccessibleEntries() {
  for (const unsigned id : std::exchange(accessibleEntries_, {})) {
    if (id != 0) {
      QAccessible::deleteAccessibleInterface(id);
    }
  }
}

// A screen reader hears of a change to the entry in row: QAccessible::Focus,
// SelectionAdd or SelectionRemove.
void TListBox::SendAccessible(int type, int row) const {
  if (row < 0 || !QAccessible::isActive()) {
    return;
  }
  QAccessibleEvent event(const_cast<TListBox*>(this), static_cast<QAccessible::Event>(type));
  event.setChild(row);
  QAccessible::updateAccessibility(&event);
}

// The selection moves to row: the screen reader hears the entry selected,
// and the one no longer selected, and the change counts as a click.
void TListBox::Select(int row) {
  if (row == selected_) {
    return;
  }
  const int was = std::exchange(selected_, row);
  SendAccessible(QAccessible::SelectionAdd, row);
  SendAccessible(QAccessible::SelectionRemove, was);
  update();
  emit Click();
}

// The entry the keys go on from; while the list has the focus, the screen
// reader hears of it as the focused item.
void TListBox::SetCurrent(int row, bool scroll) {
  if (row == current_) {
    return;
  }
  current_ = row;
  if (hasFocus()) {
    SendAccessible(QAccessible::Focus, row);
  }
  if (scroll && isVisible()) {
    ScrollToEntry(row);
  }
  update();
}

void TListBox::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  {
    QPainter painter(this);
    painter.fillRect(InsideFrame(), palette().brush(QPalette::Base));
    if (scrollBar_ != nullptr) {
      painter.setClipRect(EntriesArea());
    }
    QStyleOptionViewItem option;
    InitOption(option);
    const QStyle::State state = option.state;
    bool focus = hasFocus() && current_ >= 0;
    if (DrawsItemViewsApart(style())) {
      option.palette.setColor(QPalette::All, QPalette::HighlightedText,
                              option.palette.color(QPalette::Active, QPalette::Text));
      option.palette.setColor(QPalette::All, QPalette::Highlight, option.palette.base().color().darker(108));
      focus = focus && state.testFlag(QStyle::State_KeyboardFocusChange);
    }
    const QRect area = EntriesArea();
    for (int row = 0; row < Count(); ++row) {
      option.rect = EntryRect(row);
      if (!option.rect.intersects(area)) {
        continue;
      }
      option.state = state;
      option.state.setFlag(QStyle::State_Selected, row == selected_);
      option.state.setFlag(QStyle::State_HasFocus, focus && row == current_);
      option.palette.setCurrentColorGroup(state.testFlag(QStyle::State_Enabled) ? QPalette::Normal
                                                                                : QPalette::Disabled);
      option.text = entries_[static_cast<std::size_t>(row)].shown;
      style()->drawControl(QStyle::CE_ItemViewItem, &option, &painter, this);
    }
  }
  PaintFrame();
  PaintFocus();
}

// The style draws the frame as lines one logical pixel wide along the
// list's edges. At a scale such as 125, 150 or 175 % the edges fall between
// device pixels: Qt gives the list whole device pixels, each edge rounded on
// its own, but the style's lines land where the unrounded edges put them. A
// line that lands before the list's first row or column of pixels is cut
// off, one that lands inside the entries' area is painted over, and the list
// loses that side of its frame (Qt's QTBUG-86344). The rounding leaves at
// least one device pixel between the list's edge and its entries on every
// side; the style's frame is drawn again there, in whole device pixels, on
// the list's own ground.
void TListBox::PaintFrame() {
  QPainter painter(this);
  if (painter.deviceTransform().type() > QTransform::TxScale) {
    return;  // rotated or sheared: the style's frame stays as it is
  }
  // At a whole scale (100 %, 200 %) every edge falls on a device pixel and
  // the style's frame is whole already: nothing to draw again.
  const qreal scale = painter.deviceTransform().m11();
  if (std::abs(scale - std::round(scale)) < 1e-6) {
    return;
  }
  const QTransform toDevice = DrawInDevicePixels(painter);
  const QRect list = DevicePixels(toDevice, rect());
  const QRect contents = DevicePixels(toDevice, InsideFrame());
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

// The keyboard focus shows plainly: a frame in the highlight's colour, two
// lines wide, around the inside of the list, and one line around the entry
// the keys go on from while it is not selected. The style's own dotted focus
// line is too faint to find. Both are filled in whole device pixels inside
// the pixels Qt gives the list's inside and the entry: a line stroked where
// an edge falls between device pixels would land on either side of it, as
// each Qt version rounds it, even outside the entry.
void TListBox::PaintFocus() {
  if (!hasFocus()) {
    return;
  }
  QPainter painter(this);
  if (painter.deviceTransform().type() > QTransform::TxScale) {
    return;
  }
  const QColor highlight = palette().color(QPalette::Highlight);
  const QTransform toDevice = DrawInDevicePixels(painter);
  const auto lines = [&toDevice](int count) { return std::max(1, qRound(count * toDevice.m11())); };
  const QRect area = DevicePixels(toDevice, EntriesArea());
  FillEdges(painter, area, lines(2), highlight);
  if (current_ >= 0 && current_ != selected_) {
    painter.setClipRect(area);
    FillEdges(painter, DevicePixels(toDevice, EntryRect(current_)), lines(1), highlight);
  }
}

// The row a key moves to from the current entry: as Qt's list view moves,
// and past a separator in the direction of the move, or back where the move
// came from when there is nothing beyond it. Without a current entry every
// key starts at the first entry, End and Page Down at the last one.
int TListBox::NextRow(Move move) const {
  const int count = Count();
  if (count == 0) {
    return -1;
  }
  int next = current_;
  if (current_ < 0) {
    next = move == Move::End || move == Move::PageDown ? count - 1 : 0;
  } else {
    const int height = EntryHeight();
    const int page = EntriesArea().height();
    const int top = current_ * height;
    switch (move) {
      case Move::Up:
        next = std::max(0, current_ - 1);
        break;
      case Move::Down:
        next = std::min(count - 1, current_ + 1);
        break;
      case Move::Home:
        next = 0;
        break;
      case Move::End:
        next = count - 1;
        break;
      case Move::PageUp:
        // The first entry below the top of the page that ends with the
        // current one.
        next = height >= page ? std::max(0, current_ - 1) : std::max(0, (top + height - page) / height);
        break;
      case Move::PageDown:
        // The last entry above the bottom of the page that starts with the
        // current one.
        next = height >= page ? std::min(count - 1, current_ + 1)
                              : std::min(count - 1, (top + page - height) / height);
        break;
    }
  }
  if (IsSeparator(next)) {
    const bool up = move == Move::Up || move == Move::PageUp || move == Move::Home;
    const int beyond = next + (up ? -1 : 1);
    const int back = next + (up ? 1 : -1);
    const int row = beyond >= 0 && beyond < count ? beyond : back;
    next = row >= 0 && row < count ? row : -1;
  }
  return next;
}

void TListBox::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Ctrl with a key on the selected entry would deselect it in Qt's single
  // selection; here the selected entry stays selected.
  const auto selects = [this, modifiers](int row) {
    return !(modifiers.testFlag(Qt::ControlModifier) && row == selected_);
  };
  int next = -2;  // -2: not a key that moves
  switch (event->key()) {
    case Qt::Key_Up:
      next = NextRow(Move::Up);
      break;
    case Qt::Key_Down:
      next = NextRow(Move::Down);
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // One column: sideways stays where it is, or starts at the first entry.
      next = current_ >= 0 ? current_ : NextRow(Move::Down);
      break;
    case Qt::Key_Home:
      next = NextRow(Move::Home);
      break;
    case Qt::Key_End:
      next = NextRow(Move::End);
      break;
    case Qt::Key_PageUp:
      next = NextRow(Move::PageUp);
      break;
    case Qt::Key_PageDown:
      next = NextRow(Move::PageDown);
      break;
    default:
      break;
  }
  if (next != -2) {
    if (next >= 0 && next != current_) {
      if (selects(next)) {
        Select(next);
      }
      SetCurrent(next);
      event->accept();
    } else {
      event->ignore();
    }
    return;
  }
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
      if (current_ >= 0 && selects(current_)) {
        Select(current_);
      }
      if (event->key() == Qt::Key_Space) {
        KeyboardSearch(event->text());
      }
      event->accept();
      return;
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Escape:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      event->ignore();
      return;
    default:
      break;
  }
  if (event->matches(QKeySequence::Copy)) {
    if (current_ >= 0) {
      QGuiApplication::clipboard()->setText(Text(current_));
    }
    event->accept();
  } else if (event->matches(QKeySequence::SelectAll)) {
    event->accept();  // one selection: there is no more to select
  } else if (!event->text().isEmpty() &&
             (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
    KeyboardSearch(event->text());
    event->accept();
  } else {
    event->ignore();
  }
}

// Typing selects the next entry that begins with what was typed, ignoring
// case, from the entry after the current one and round from the top; keys
// typed in quick succession make one text, and one key typed again goes on
// to the next entry that begins with it.
void TListBox::KeyboardSearch(const QString& typed) {
  if (Count() == 0) {
    return;
  }
  int start = current_ >= 0 ? current_ : 0;
  bool skipRow = false;
  const bool quick = typing_.isValid() && typing_.restart() <= QApplication::keyboardInputInterval();
  if (!typing_.isValid()) {
    typing_.start();
  }
  if (typed.isEmpty() || !quick) {
    typed_ = typed;
    skipRow = current_ >= 0;
  } else {
    typed_ += typed;
  }
  // The same key again goes on to the next entry that begins with it.
  const bool sameKey = typed_.size() > 1 && typed_.count(typed_.back()) == typed_.size();
  if (skipRow || sameKey) {
    start = (start + 1) % Count();
  }
  const QString search = sameKey ? QString(typed_.back()) : typed_;
  for (int step = 0; step < Count(); ++step) {
    const int row = (start + step) % Count();
    if (Text(row).startsWith(search, Qt::CaseInsensitive)) {
      Select(row);
      SetCurrent(row);
      return;
    }
  }
}

// A press of the primary button on an entry makes it current and selects
// it; Ctrl on the selected entry leaves it selected; a press in the free
// space changes nothing.
void TListBox::PressAt(QPoint point, Qt::KeyboardModifiers modifiers) {
  const int row = RowAt(point);
  pressedRow_ = row;
  if (row < 0) {
    return;
  }
  SetCurrent(row, false);  // not scrolled: the entry stays under the pointer
  if (!(modifiers.testFlag(Qt::ControlModifier) && row == selected_)) {
    Select(row);
  }
}

void TListBox::mousePressEvent(QMouseEvent* event) {
  if (!InsideFrame().contains(event->position().toPoint())) {
    event->ignore();  // the frame: not the list's entries
    return;
  }
  pressedInside_ = true;
  if (event->button() == Qt::LeftButton) {
    PressAt(event->position().toPoint(), event->modifiers());
  }
}

void TListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!InsideFrame().contains(event->position().toPoint())) {
    event->ignore();
    return;
  }
  pressedInside_ = true;
  // The second press of a double click on the entry the first one pressed
  // changes nothing; elsewhere it is a press.
  const int row = RowAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && (row < 0 || row != pressedRow_)) {
    PressAt(event->position().toPoint(), event->modifiers());
  }
}

// Dragging with the primary button down selects the entry under the pointer;
// dragged into the free space, the selection stays where it was.
void TListBox::mouseMoveEvent(QMouseEvent* event) {
  if (!pressedInside_ || !event->buttons().testFlag(Qt::LeftButton)) {
    return;
  }
  const int row = RowAt(event->position().toPoint());
  if (row >= 0) {
    Select(row);
    SetCurrent(row);
  }
}

void TListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressedInside_) {
    event->ignore();
    return;
  }
  if (event->buttons() == Qt::NoButton) {
    pressedInside_ = false;
  }
  if (event->button() == Qt::LeftButton) {
    emit Click();
  }
}

void TListBox::wheelEvent(QWheelEvent* event) {
  if (scrollBar_ != nullptr) {
    QCoreApplication::sendEvent(scrollBar_, event);
  } else {
    event->ignore();
  }
}

// The entry kept through a rebuild becomes current now. Without one, the
// list stays without a current entry until a key or a click chooses, so the
// first Down selects the first entry.
void TListBox::focusInEvent(QFocusEvent* event) {
  if (current_ < 0 && keptRow_ >= 0 && keptRow_ < Count()) {
    SetCurrent(keptRow_);
  }
  keptRow_ = -1;
  QFrame::focusInEvent(event);
  update();
  if (event->reason() != Qt::MouseFocusReason) {
    QMetaObject::invokeMethod(this, &TListBox::ReportFocus, Qt::QueuedConnection);
  }
}

void TListBox::focusOutEvent(QFocusEvent* event) {
  QFrame::focusOutEvent(event);
  update();
}

// The screen reader hears the list itself once it has the focus; then it
// hears the entry the keys go on from, or that none is selected.
void TListBox::ReportFocus() {
  if (!hasFocus()) {
    return;
  }
  SendAccessible(QAccessible::Focus, current_);
  if (selected_ < 0) {
    emit EnteredWithoutSelection();
  }
}

void TListBox::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  UpdateScrollBar();
}

void TListBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    entryHeight_ = -1;
    UpdateScrollBar();
  }
  if (event->type() == QEvent::ActivationChange) {
    update();
  }
  QFrame::changeEvent(event);
}

}  // namespace mercavela
