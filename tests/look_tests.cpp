// How the window looks on a player's desktop: the fonts Qt really resolves
// (not the families the code asks for), every caption inside its control,
// and every text readable against what is behind it in a light and in a dark
// desktop colour scheme. Part of window_tests; the Look suite runs once more
// at each scale factor a laptop's desktop offers: 1.25, 1.5, 1.75 and 2.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Game.h"
#include "RunningGame.h"
#include "StoredWindow.h"
#include "TForm1.h"
#include "support/FormDriver.h"

namespace mercavela {
namespace {

using testing_support::FormDriver;

constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();

// A desktop's dark colour scheme, as a platform theme hands it to Qt.
QPalette DarkScheme() {
  QPalette dark;
  const QColor window(0x24, 0x24, 0x24);
  const QColor text(0xee, 0xee, 0xee);
  dark.setColor(QPalette::Window, window);
  dark.setColor(QPalette::WindowText, text);
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::AlternateBase, window);
  dark.setColor(QPalette::Text, text);
  dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
  dark.setColor(QPalette::ButtonText, text);
  dark.setColor(QPalette::BrightText, Qt::white);
  dark.setColor(QPalette::Light, QColor(0x44, 0x44, 0x44));
  dark.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3a));
  dark.setColor(QPalette::Mid, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x10));
  dark.setColor(QPalette::Shadow, Qt::black);
  dark.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  dark.setColor(QPalette::PlaceholderText, QColor(0x88, 0x88, 0x88));
  return dark;
}

// WCAG 2 relative luminance and contrast ratio.
double Luminance(QRgb rgb) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double Contrast(QRgb a, QRgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The ground of a text is its area's most common colour; the text itself is
// the pixel that stands out from it most.
struct TextColours {
  QRgb ground = 0;
  QRgb text = 0;
};

TextColours ColoursIn(const QImage& image, const QRect& area) {
  QMap<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      ++counts[image.pixel(x, y) | 0xFF000000U];
    }
  }
  TextColours colours;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most) {
      most = it.value();
      colours.ground = it.key();
    }
  }
  double best = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (Contrast(it.key(), colours.ground) > best) {
      best = Contrast(it.key(), colours.ground);
      colours.text = it.key();
    }
  }
  return colours;
}

class Look : public testing::Test {
 protected:
  void Open(const QPalette& scheme) {
    QApplication::setPalette(scheme);
    running = std::make_unique<RunningGame>([](const std::exception_ptr&) {});
    form = &running->Form1();
    driver = std::make_unique<FormDriver>(*form);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  }
  void TearDown() override {
    driver.reset();
    form = nullptr;
    running.reset();
    QApplication::setPalette(QPalette());
  }

  // Every control that shows text, with the areas its texts are in, in the
  // window's coordinates.
  std::vector<std::pair<std::string, QRect>> TextAreas() const {
    std::vector<std::pair<std::string, QRect>> areas;
    for (const char* name : {"Label1", "Label2", "Label3", "Label4"}) {
      areas.emplace_back(name, driver->Control<QLabel>(name)->geometry());
    }
    for (const char* name : {"Button1", "Button2", "Button3"}) {
      areas.emplace_back(name, driver->Control<QPushButton>(name)->geometry().adjusted(3, 3, -3, -3));
    }
    areas.emplace_back("Edit1", driver->Quantity()->geometry().adjusted(2, 2, -2, -2));
    for (TListBox* list : {driver->Market(), driver->Hold(), driver->Ports()}) {
      for (int row = 0; row < list->Count(); ++row) {
        const QRect entry = list->EntryRect(row);
        areas.emplace_back(list->Text(row).toStdString(),
                           QRect(list->mapTo(form, entry.topLeft()), entry.size()));
      }
    }
    return areas;
  }

  // The game as the program starts it, font stand-in included.
  std::unique_ptr<RunningGame> running;
  TForm1* form = nullptr;
  std::unique_ptr<FormDriver> driver;
};

// In Qt's own light scheme the window draws exactly as Qt would, on white,
// with a darker highlight behind a selected entry's white text.
TEST_F(Look, TheWindowsColoursAreQtsLightOnesOnWhite) {
  Open(QPalette());
  QPalette expected = QApplication::palette();
  expected.setColor(QPalette::Window, Qt::white);
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    expected.setColor(group, QPalette::Highlight, QColor(37, 108, 152));
  }
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto colourRole = static_cast<QPalette::ColorRole>(role);
      if (colourRole == QPalette::NoRole) {
        continue;
      }
      EXPECT_EQ(form->palette().color(group, colourRole), expected.color(group, colourRole))
          << "group " << group << ", role " << role;
    }
  }
}

TEST_F(Look, QtResolvesTheMetricCompatibleFaces) {
  Open(QPalette());
  struct Face {
    const char* control;
    std::vector<QString> families;
  };
  const std::vector<QString> sans{"Arial", "Liberation Sans"};
  const std::vector<QString> narrow{"Arial Narrow", "Liberation Sans Narrow"};
  for (const auto& [control, families] :
       {Face{"Label1", narrow}, Face{"Label2", narrow}, Face{"Label3", sans}, Face{"Button1", sans},
        Face{"ListBox1", sans}, Face{"Edit1", sans}}) {
    const QFontInfo resolved(driver->Control<QWidget>(control)->font());
    EXPECT_TRUE(std::find(families.begin(), families.end(), resolved.family()) != families.end())
        << control << " is drawn in " << resolved.family().toStdString();
  }
  EXPECT_TRUE(QFontInfo(driver->PortLabel()->font()).italic());
  EXPECT_EQ(QFontInfo(driver->PortLabel()->font()).pixelSize(), 19);
  EXPECT_EQ(QFontInfo(driver->Market()->font()).pixelSize(), 16);
}

TEST_F(Look, EveryCaptionFitsItsControl) {
  Open(QPalette());
  // The widest entries the lists can show: the largest purse, the highest
  // prices, and of every good the most a purse can ever buy (at its lowest
  // price; money never exceeds 2147483647).
  Game& game = running->State();
  game.Money = Int32Max;
  for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
    game.Cargo[good] = Int32Max / game.MinPrices[good];
    game.Prices[good] = game.MaxPrices[good] - 1;
  }
  driver->Press(driver->Buy());  // nothing selected: the lists are only rebuilt
  ASSERT_EQ(driver->HoldTexts().back(), "Geld: 2147483647");
  ASSERT_EQ(driver->HoldTexts()[1], "Muskat  429496729");
  QCoreApplication::processEvents();

  EXPECT_EQ(form->size(), StoredWindow.size()) << "the stored geometry holds in logical pixels";
  const qreal scale =
      qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
  EXPECT_EQ(form->devicePixelRatio(), scale) << "Qt scales the whole window uniformly";
  for (const char* name : {"Button1", "Button2", "Button3"}) {
    const auto* button = driver->Control<QPushButton>(name);
    EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
    EXPECT_LE(button->sizeHint().height(), button->height()) << button->text().toStdString();
  }
  for (const char* name : {"Label1", "Label2", "Label3", "Label4"}) {
    const auto* label = driver->Control<QLabel>(name);
    EXPECT_TRUE(form->rect().contains(label->geometry())) << label->text().toStdString();
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
  }
  for (TListBox* list : {driver->Market(), driver->Hold(), driver->Ports()}) {
    SCOPED_TRACE(list->objectName().toStdString());
    EXPECT_LE(list->WidestEntry(), list->EntriesArea().width());
    EXPECT_EQ(list->ScrollBar(), nullptr);
  }
}

// The window as the screen shows it: the image Qt paints it into, in
// device pixels.
QImage Shown(QWidget& window) {
  window.repaint();
  QPaintDevice* device = window.backingStore()->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) {
    return {};
  }
  return static_cast<const QImage*>(device)->copy();
}

// The device pixels a box (in the window, in logical pixels) reaches into at
// scale, inset by the given logical pixels: from the one its top left edges
// fall in to the one its bottom right edges fall in (outer), or the ones
// wholly inside them (inner).
struct DeviceBox {
  QRect outer;
  QRect inner;
};

DeviceBox DevicePixels(const QRect& area, qreal scale, int inset = 0) {
  const QRectF box = QRectF(area).adjusted(inset, inset, -inset, -inset);
  const auto floorOf = [scale](qreal x) { return static_cast<int>(std::floor(x * scale + 1e-6)); };
  const auto ceilOf = [scale](qreal x) { return static_cast<int>(std::ceil(x * scale - 1e-6)); };
  return {QRect(QPoint(floorOf(box.left()), floorOf(box.top())),
                QPoint(ceilOf(box.right()) - 1, ceilOf(box.bottom()) - 1)),
          QRect(QPoint(ceilOf(box.left()), ceilOf(box.top())),
                QPoint(floorOf(box.right()) - 1, floorOf(box.bottom()) - 1))};
}

DeviceBox DevicePixels(const QWidget* control, qreal scale, int inset = 0) {
  return DevicePixels(QRect(control->mapTo(control->window(), QPoint()), control->size()), scale, inset);
}

// A frame line stands out plainly from the white of the window and the list.
constexpr double FrameContrast = 1.5;

// Whether the line of pixels from `from`, `length` steps of `step`, all
// stand out from ground by at least contrast.
bool IsLine(const QImage& image, QPoint from, QPoint step, int length, QRgb ground, double contrast) {
  for (int i = 0; i < length; ++i, from += step) {
    if (!image.rect().contains(from) || Contrast(image.pixel(from), ground) < contrast) {
      return false;
    }
  }
  return true;
}

// The sides of a line drawn around a box that the image does not show
// whole: on each side, between the box's edge (outer) and the inside of the
// line (inside), one row or column of pixels must stand out from ground by
// contrast along the whole side. "" when all four show.
std::string SidesMissing(const QImage& image, const QRect& outer, const QRect& inside, QRgb ground,
                         double contrast) {
  const auto anyLine = [&](int first, int last, QPoint start, QPoint across, QPoint along, int length) {
    for (int at = first; at <= last; ++at) {
      if (IsLine(image, start + at * across, along, length, ground, contrast)) {
        return true;
      }
    }
    return false;
  };
  const QPoint right(1, 0);
  const QPoint down(0, 1);
  const QPoint top(0, inside.top());
  const QPoint left(inside.left(), 0);
  std::string missing;
  if (!anyLine(outer.left(), inside.left() - 1, top, right, down, inside.height())) {
    missing += " left";
  }
  if (!anyLine(inside.right() + 1, outer.right(), top, right, down, inside.height())) {
    missing += " right";
  }
  if (!anyLine(outer.top(), inside.top() - 1, left, down, right, inside.width())) {
    missing += " top";
  }
  if (!anyLine(inside.bottom() + 1, outer.bottom(), left, down, right, inside.width())) {
    missing += " bottom";
  }
  return missing;
}

// The runs of rows of area in the image that hold text: a pixel at text
// contrast to the ground. Each run is its first and last row.
std::vector<std::pair<int, int>> TextRows(const QImage& image, const QRect& area, QRgb ground) {
  std::vector<std::pair<int, int>> runs;
  bool inRun = false;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    bool text = false;
    for (int x = area.left(); x <= area.right() && !text; ++x) {
      text = Contrast(image.pixel(x, y), ground) >= 3.0;
    }
    if (text && !inRun) {
      runs.emplace_back(y, y);
    } else if (text) {
      runs.back().second = y;
    }
    inRun = text;
  }
  return runs;
}

// What the screen shows, at every scale: each list with its frame whole on
// all four sides, and the hold with all seven of its lines, the last one
// clear of the bottom, and no scroll bar.
TEST_F(Look, EveryListShowsItsWholeFrameAndTheHoldAllItsLines) {
  Open(QPalette());
  driver->Quantity()->setFocus(Qt::TabFocusReason);  // no list's focus frame
  const QImage image = Shown(*form);
  ASSERT_FALSE(image.isNull()) << "the window is not painted into an image";
  const qreal scale = form->devicePixelRatio();
  ASSERT_EQ(image.size(), (QSizeF(form->size()) * scale).toSize());
  const QRgb white = qRgb(255, 255, 255);
  for (TListBox* list : {driver->Market(), driver->Hold(), driver->Ports()}) {
    const std::string missing =
        SidesMissing(image, DevicePixels(list, scale).outer,
                     DevicePixels(list, scale, list->frameWidth()).inner, white, FrameContrast);
    EXPECT_EQ(missing, "") << list->objectName().toStdString() << " has lost its frame on these sides";
  }

  TListBox* hold = driver->Hold();
  const QRect inside = DevicePixels(hold, scale, hold->frameWidth()).inner;
  const QRgb ground = hold->palette().color(QPalette::Base).rgb();
  const auto lines = TextRows(image, inside, ground);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(hold->Count())) << "lines of text in the hold";
  EXPECT_LT(lines.back().second, inside.bottom())
      << "\"" << hold->Text(hold->Count() - 1).toStdString() << "\" reaches the bottom of the hold";
  // A scroll bar would stand at the right, where no entry reaches.
  const int scrollBar = static_cast<int>(
      std::ceil(hold->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, hold) * scale));
  const QRect right(QPoint(inside.right() - scrollBar, inside.top()), inside.bottomRight());
  for (int y = right.top(); y <= right.bottom(); ++y) {
    for (int x = right.left(); x <= right.right(); ++x) {
      if (Contrast(image.pixel(x, y), ground) >= FrameContrast) {
        ADD_FAILURE() << "the right of the hold is not plain at (" << x << ", " << y << ")";
        return;
      }
    }
  }
}

// The window keeps its light look whatever the desktop's colour scheme:
// white ground, dark texts, light lists, box and buttons.
TEST_F(Look, EveryTextIsReadableInLightAndDarkSchemes) {
  struct Scheme {
    const char* name;
    QPalette palette;
  };
  for (const auto& [name, palette] : {Scheme{"light", QPalette()}, Scheme{"dark", DarkScheme()}}) {
    SCOPED_TRACE(name);
    Open(palette);
    const QImage image = form->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    for (const auto& [what, area] : TextAreas()) {
      const QRect pixels(QPoint(qRound(area.left() * scale), qRound(area.top() * scale)),
                         QSize(qRound(area.width() * scale), qRound(area.height() * scale)));
      const TextColours colours = ColoursIn(image, pixels);
      EXPECT_GE(Contrast(colours.text, colours.ground), 4.5)
          << what << ": text " << std::hex << colours.text << " on " << colours.ground;
      EXPECT_GT(Luminance(colours.ground), 0.6)
          << what << " is not on a light ground: " << std::hex << colours.ground;
    }
    EXPECT_EQ(image.pixelColor(image.width() - 10, image.height() - 10), QColor(Qt::white));
    TearDown();
  }
}

// How plainly a control shows that it has the keyboard focus: the highest
// contrast between a pixel of its look with the focus and the same pixel
// without, 1 when nothing changes.
double FocusContrast(QWidget* control, QWidget* elsewhere) {
  control->setFocus(Qt::TabFocusReason);
  const QImage focused = control->grab().toImage();
  elsewhere->setFocus(Qt::TabFocusReason);
  const QImage unfocused = control->grab().toImage();
  double most = 1;
  for (int y = 0; y < focused.height(); ++y) {
    for (int x = 0; x < focused.width(); ++x) {
      most = std::max(most, Contrast(focused.pixel(x, y), unfocused.pixel(x, y)));
    }
  }
  return most;
}

// A selected entry's text stays readable on its highlight whether its list
// has the keyboard focus or not.
TEST_F(Look, ASelectedEntryIsReadableWithAndWithoutFocus) {
  Open(QPalette());
  for (TListBox* list : {driver->Market(), driver->Hold(), driver->Ports()}) {
    driver->ClickEntry(list, 1);
    for (const bool focused : {true, false}) {
      SCOPED_TRACE(list->objectName().toStdString() + (focused ? " with focus" : " without focus"));
      (focused ? static_cast<QWidget*>(list) : driver->Quantity())->setFocus(Qt::TabFocusReason);
      const QImage image = list->grab(list->EntriesArea()).toImage();
      const qreal scale = image.devicePixelRatio();
      const QRect entry = list->EntryRect(1).translated(-list->EntriesArea().topLeft());
      const TextColours colours =
          ColoursIn(image, QRect(QPoint(qRound(entry.left() * scale), qRound(entry.top() * scale)),
                                 QSize(qRound(entry.width() * scale), qRound(entry.height() * scale))));
      EXPECT_GE(Contrast(colours.text, colours.ground), 4.5) << std::hex << colours.ground;
    }
  }
}

// Every control the keyboard reaches shows when it has the focus, at a
// contrast of at least 3:1 to its look without it: a list also when none of
// its entries is current or selected, and when one is current but none
// selected, as after a trade.
TEST_F(Look, TheKeyboardFocusIsAlwaysVisible) {
  Open(QPalette());
  for (const char* name : {"ListBox1", "Button1", "Button2", "ListBox2", "Button3", "ListBox3"}) {
    EXPECT_GE(FocusContrast(driver->Control<QWidget>(name), driver->Quantity()), 3.0) << name << ", fresh";
  }
  EXPECT_GE(FocusContrast(driver->Quantity(), driver->Sail()), 3.0) << "Edit1";

  driver->ClickEntry(driver->Market(), 2);
  driver->Press(driver->Buy());
  ASSERT_EQ(FormDriver::SelectedRow(driver->Market()), -1);
  EXPECT_GE(FocusContrast(driver->Market(), driver->Quantity()), 3.0) << "ListBox1, after a trade";

  // The entry the keys go on from stands out too, selected or not.
  TListBox* market = driver->Market();
  market->setFocus(Qt::TabFocusReason);
  const QImage image = market->grab(market->EntriesArea()).toImage();
  const qreal scale = image.devicePixelRatio();
  const QRect current = market->EntryRect(market->CurrentRow()).translated(-market->EntriesArea().topLeft());
  const int x = qRound(current.center().x() * scale);
  const QRgb edge = image.pixel(x, qRound(current.top() * scale));
  const QRgb inside = image.pixel(x, qRound((current.top() + 3) * scale));
  EXPECT_GE(Contrast(edge, inside), 3.0) << std::hex << edge << " on " << inside;
}

// A list's focus frame, two lines in the highlight's colour inside its own
// frame, shows on all four sides on the screen, at every scale.
TEST_F(Look, AListsFocusFrameShowsOnAllSides) {
  Open(QPalette());
  for (TListBox* list : {driver->Market(), driver->Hold(), driver->Ports()}) {
    list->setFocus(Qt::TabFocusReason);
    const QImage image = Shown(*form);
    ASSERT_FALSE(image.isNull()) << "the window is not painted into an image";
    const qreal scale = form->devicePixelRatio();
    const QRect inside = list->EntriesArea().translated(list->mapTo(form, QPoint()));
    const std::string missing =
        SidesMissing(image, DevicePixels(inside, scale).outer, DevicePixels(inside, scale, 2).inner,
                     list->palette().color(QPalette::Base).rgb(), 3.0);
    EXPECT_EQ(missing, "") << list->objectName().toStdString() << " shows no focus on these sides";
  }

  // So does the line around the entry the keys go on from, after a trade.
  TListBox* market = driver->Market();
  driver->ClickEntry(market, 2);
  driver->Press(driver->Buy());
  market->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(FormDriver::SelectedRow(market), -1);
  const QImage image = Shown(*form);
  const qreal scale = form->devicePixelRatio();
  const QRect entry = market->EntryRect(market->CurrentRow()).translated(market->mapTo(form, QPoint()));
  EXPECT_EQ(SidesMissing(image, DevicePixels(entry, scale).outer, DevicePixels(entry, scale, 1).inner,
                         market->palette().color(QPalette::Base).rgb(), 3.0),
            "")
      << "the current entry shows no line on these sides";
}

}  // namespace
}  // namespace mercavela
