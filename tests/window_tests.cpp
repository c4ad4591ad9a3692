// Widget tests of the main window on Qt's offscreen platform, driven through
// real Qt input events, with the real application object and its dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "Application.h"
#include "ErrorDialog.h"
#include "Game.h"
#include "PriceSource.h"
#include "RunningGame.h"
#include "StoredWindow.h"
#include "TForm1.h"
#include "TListBox.h"
#include "WindowIcon.h"
#include "support/FormDriver.h"

namespace mercavela {
namespace {

using testing_support::DialogWatcher;
using testing_support::FormDriver;

Application* app = nullptr;

class Window : public testing::Test {
 protected:
  void SetUp() override {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
  }

  static std::vector<std::string> MarketOf(const Game& g) {
    std::vector<std::string> lines;
    for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
      lines.push_back(g.MarketLine(good));
    }
    return lines;
  }

  std::vector<std::string> failures;  // the messages of the failures reported
  RunningGame running{[this](const std::exception_ptr& failure) {
    failures.push_back(FailureMessage(failure));
    app->ReportFailure(failure);
  }};
  Game& game = running.State();
  TForm1& form = running.Form1();
  FormDriver driver{form};
};

const std::vector<std::string> StartMarket{"Pfeffer  100", "Muskat  30", "Nelken  50", "Vanille  20",
                                           "Zimt  10"};
const std::vector<std::string> StartHold{"Pfeffer  0", "Muskat  0",  "Nelken  0", "Vanille  0",
                                         "Zimt  0",    "----------", "Geld: 1000"};

TEST_F(Window, StartsWithAFreshGameInItsStoredLayout) {
  EXPECT_EQ(form.windowTitle(), "Mercavela");
  // The stored position 404,121 would put the right of the window off the
  // offscreen platform's 800x600 screen: the window, frame included, moves
  // left just far enough to lie within it.
  const QRect screen = form.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(form.frameGeometry())) << form.frameGeometry().x();
  EXPECT_EQ(form.frameGeometry().right(), screen.right());
  EXPECT_EQ(form.size(), StoredWindow.size());
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::white));

  EXPECT_EQ(driver.MarketTexts(), StartMarket);
  EXPECT_EQ(driver.HoldTexts(), StartHold);
  EXPECT_EQ(FormDriver::Texts(driver.Ports()),
            (std::vector<std::string>{"Alexandria", "Tunesien", "Venedig", "Rom", "Barcelona"}));
  EXPECT_EQ(driver.Quantity()->text(), "0");
  EXPECT_EQ(driver.PortLabel()->text(), "Alexandria");
  for (auto* list : {driver.Market(), driver.Hold(), driver.Ports()}) {
    EXPECT_EQ(FormDriver::SelectedRow(list), -1) << list->objectName().toStdString();
  }

  struct Placed {
    const char* name;
    QRect geometry;
  };
  for (const auto& [name, geometry] : std::array<Placed, 7>{{{"ListBox1", {8, 39, 176, 136}},
                                                             {"Button1", {199, 96, 121, 32}},
                                                             {"Button2", {199, 144, 121, 31}},
                                                             {"ListBox2", {328, 39, 152, 143}},
                                                             {"Edit1", {202, 48, 76, 26}},
                                                             {"Button3", {199, 240, 121, 32}},
                                                             {"ListBox3", {8, 208, 176, 109}}}}) {
    EXPECT_EQ(driver.Control<QWidget>(name)->geometry(), geometry) << name;
  }
  EXPECT_EQ(driver.Quantity()->maxLength(), 32767)
      << "far above what the parser reads, and keeps the box quick";
  // Every label is as large as its caption, as QLabel itself would size it.
  for (const char* name : {"Label1", "Label2", "Label3", "Label4"}) {
    const auto* label = driver.Control<QLabel>(name);
    EXPECT_EQ(label->size(), label->sizeHint()) << name;
  }
}

TEST_F(Window, TheRoadOfOnePurchase) {
  driver.ClickEntry(driver.Market(), 4);
  EXPECT_EQ(driver.Quantity()->text(), "100");

  driver.Press(driver.Buy());

  EXPECT_EQ(driver.MarketTexts(), StartMarket);
  EXPECT_EQ(driver.HoldTexts(),
            (std::vector<std::string>{"Pfeffer  0", "Muskat  0", "Nelken  0", "Vanille  0", "Zimt  100",
                                      "----------", "Geld: 0"}));
  EXPECT_EQ(FormDriver::SelectedRow(driver.Market()), -1);
  EXPECT_EQ(FormDriver::SelectedRow(driver.Hold()), -1);
  EXPECT_EQ(driver.Quantity()->text(), "100");
  EXPECT_EQ(game.Money, 0);
  EXPECT_EQ(game.Cargo[5], 100);

  // Selling it back through the hold restores the purse.
  driver.ClickEntry(driver.Hold(), 4);
  EXPECT_EQ(driver.Quantity()->text(), "100");
  driver.Press(driver.Sell());
  EXPECT_EQ(driver.HoldTexts(), StartHold);
}

TEST_F(Window, SelectingAnEntrySuggestsAQuantity) {
  driver.ClickEntry(driver.Market(), 1);  // Muskat at 30 with 1000 in cash
  EXPECT_EQ(driver.Quantity()->text(), "33");
  driver.ClickEntry(driver.Hold(), 0);
  EXPECT_EQ(driver.Quantity()->text(), "0");

  // The keyboard moves the selection, and every move suggests again.
  driver.ClickEntry(driver.Market(), 0);
  EXPECT_EQ(driver.Quantity()->text(), "10");
  struct Step {
    Qt::Key key;
    const char* expected;
  };
  for (const auto& [key, expected] :
       {Step{Qt::Key_Down, "33"}, Step{Qt::Key_Down, "20"}, Step{Qt::Key_End, "100"}, Step{Qt::Key_Up, "50"},
        Step{Qt::Key_Home, "10"}, Step{Qt::Key_PageDown, "100"}}) {
    QTest::keyClick(driver.Market(), key);
    EXPECT_EQ(driver.Quantity()->text(), expected) << "after key " << key;
  }

  // A click on the entry already selected, or in the free space below the
  // entries, suggests again for the selected entry and keeps the selection.
  driver.ClickEntry(driver.Market(), 1);
  driver.Type("5");
  driver.ClickBelowEntries(driver.Market());
  EXPECT_EQ(FormDriver::SelectedRow(driver.Market()), 1);
  EXPECT_EQ(driver.Quantity()->text(), "33");
  const QPoint lastEntry = driver.Market()->EntryRect(4).center();
  driver.Drag(driver.Market(), lastEntry, FormDriver::BelowEntries(driver.Market()));
  EXPECT_EQ(FormDriver::SelectedRow(driver.Market()), 4)
      << "dragging into the free space keeps the selection";
  EXPECT_EQ(driver.Quantity()->text(), "100");
  driver.Type("5");
  driver.ClickEntry(driver.Market(), 4);
  EXPECT_EQ(driver.Quantity()->text(), "100");
}

TEST_F(Window, SomethingThatIsNoGoodLeavesTheQuantityAlone) {
  driver.Type("17");
  driver.ClickEntry(driver.Hold(), 5);  // the separator
  EXPECT_EQ(driver.Quantity()->text(), "17");
  driver.ClickEntry(driver.Hold(), 6);  // the money line
  EXPECT_EQ(driver.Quantity()->text(), "17");
  driver.ClickBelowEntries(driver.Market());  // nothing selected yet
  EXPECT_EQ(driver.Quantity()->text(), "17");

  // Buying and selling with no good selected changes nothing but still
  // rebuilds the lists.
  driver.ClickEntry(driver.Hold(), 6);
  driver.Press(driver.Sell());
  EXPECT_EQ(FormDriver::SelectedRow(driver.Hold()), -1);
  driver.Press(driver.Buy());
  EXPECT_EQ(driver.HoldTexts(), StartHold);
  EXPECT_EQ(game.Money, 1000);
}

TEST_F(Window, SailingDrawsNewPricesWithOrWithoutAPort) {
  PriceSource reference;
  Game expected;

  driver.Press(driver.Sail());
  expected.DrawPrices(reference);
  EXPECT_EQ(driver.PortLabel()->text(), "") << "no port selected empties the label";
  EXPECT_EQ(game.CurrentPort, "");
  EXPECT_EQ(driver.MarketTexts(), MarketOf(expected));
  EXPECT_EQ(driver.MarketTexts()[0], "Pfeffer  104");

  driver.ClickEntry(driver.Ports(), 3);
  for (int again = 0; again < 2; ++again) {
    driver.Press(driver.Sail());
    expected.DrawPrices(reference);
    EXPECT_EQ(driver.PortLabel()->text(), "Rom");
    EXPECT_EQ(game.CurrentPort, "Rom");
    EXPECT_EQ(FormDriver::SelectedRow(driver.Ports()), 3) << "the port list keeps its selection";
    EXPECT_EQ(driver.MarketTexts(), MarketOf(expected));
  }
}

TEST_F(Window, ThePortLabelFitsItsCaption) {
  QLabel* port = driver.PortLabel();
  const int alexandria = port->width();
  EXPECT_EQ(port->size(), port->sizeHint());
  driver.Press(driver.Sail());  // no port selected: no caption
  ASSERT_EQ(port->text(), "");
  EXPECT_EQ(port->size(), port->sizeHint());
  driver.ClickEntry(driver.Ports(), 3);
  driver.Press(driver.Sail());
  EXPECT_EQ(port->size(), port->sizeHint());
  const int rom = port->width();
  driver.ClickEntry(driver.Ports(), 4);
  driver.Press(driver.Sail());
  EXPECT_EQ(port->size(), port->sizeHint());
  EXPECT_LT(rom, port->width());
  EXPECT_LT(rom, alexandria);
  EXPECT_EQ(port->pos(), QPoint(216, 280));
  EXPECT_FALSE(port->wordWrap());
  EXPECT_FALSE(port->autoFillBackground());
}

TEST_F(Window, TheQuantityBoxKeepsItsTextThroughEveryAction) {
  driver.ClickEntry(driver.Market(), 4);
  driver.Type("7");
  driver.Press(driver.Buy());
  EXPECT_EQ(game.Cargo[5], 7);
  driver.ClickEntry(driver.Hold(), 4);
  driver.Type("3");
  driver.Press(driver.Sell());
  EXPECT_EQ(game.Cargo[5], 4);
  driver.Press(driver.Sail());
  EXPECT_EQ(driver.Quantity()->text(), "3");
}

TEST_F(Window, RefusedTradesAreSilent) {
  struct Case {
    int marketRow;
    const char* quantity;
  };
  for (const auto& [row, quantity] : {Case{4, "101"}, Case{0, "-3"}, Case{4, "429496730"}, Case{2, "0"}}) {
    driver.ClickEntry(driver.Market(), row);
    driver.Type(QString::fromLatin1(quantity));
    driver.Press(driver.Buy());
    EXPECT_EQ(driver.HoldTexts(), StartHold) << quantity;
  }
  driver.ClickEntry(driver.Hold(), 0);
  driver.Type("1");
  driver.Press(driver.Sell());
  EXPECT_EQ(driver.HoldTexts(), StartHold);
}

// What the error dialog showed.
struct DialogSeen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<QString> buttons;  // left to right
  QString defaultButton;
  bool modal = false;
  QRect frame;                     // the dialog with its frame, on the screen
  std::vector<QRect> buttonRects;  // on the screen
  QRect screen;                    // the screen's available area
  bool textFits = false;           // the label's text wraps within the label
};

DialogSeen Read(const QMessageBox& box) {
  DialogSeen seen{box.windowTitle(),
                  box.text(),
                  box.icon(),
                  {},
                  {},
                  box.isModal(),
                  box.frameGeometry(),
                  {},
                  box.screen()->availableGeometry()};
  // Laid out as the label lays out its plain text, wrapped at its width.
  if (const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    const QRect room = label->contentsRect();
    const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                           Qt::TextWordWrap, label->text());
    seen.textFits = needed.width() <= room.width() && needed.height() <= room.height();
  }
  auto buttons = box.buttons();
  std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
    return a->mapToGlobal(QPoint{}).x() < b->mapToGlobal(QPoint{}).x();
  });
  for (auto* button : buttons) {
    seen.buttons.push_back(button->text());
    seen.buttonRects.emplace_back(button->mapToGlobal(QPoint{}), button->size());
  }
  if (box.defaultButton() != nullptr) {
    seen.defaultButton = box.defaultButton()->text();
  }
  return seen;
}

TEST_F(Window, TheErrorDialogIsTheStandardOne) {
  std::optional<DialogSeen> seen;
  DialogWatcher answer([&seen](QMessageBox& box) {
    seen = Read(box);
    DialogWatcher::Ok(box);
  });
  driver.Type("abc");
  driver.Press(driver.Buy());

  ASSERT_EQ(answer.Shown(), 1);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->title, QCoreApplication::applicationName());
  // The text itself is the error dialog's unit's to check; here it must be
  // the one that unit makes of the failure's message.
  EXPECT_EQ(seen->text, ErrorDialogText("\"abc\" is an invalid integer"));
  EXPECT_TRUE(seen->modal);
  EXPECT_EQ(seen->icon, QMessageBox::Critical);
  EXPECT_EQ(seen->buttons, (std::vector<QString>{"OK", "Cancel"}));
  EXPECT_EQ(seen->defaultButton, "OK");
}

TEST_F(Window, AQuantityThatIsNoWholeNumberIsRefusedAndOkChangesNothing) {
  struct Case {
    QString text;
    bool buy;
  };
  const Case cases[] = {{"abc", true},
                        {"", true},
                        {"42 ", false},
                        {" 4 2", true},
                        {"1.5", false},
                        {"1e3", true},
                        {"2147483648", true},
                        {"$100000000", false},
                        {"--1", true},
                        {"0x", false},
                        {QString::fromUtf8("\xc3\xa4"), true}};
  QString shown;
  DialogWatcher answer([&shown](QMessageBox& box) {
    shown = box.text();
    DialogWatcher::Ok(box);
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    driver.ClickEntry(driver.Market(), 4);
    driver.ClickEntry(driver.Hold(), 4);
    driver.Type(c.text);
    ASSERT_EQ(driver.Quantity()->text(), c.text);
    const int before = answer.Shown();
    driver.Press(c.buy ? driver.Buy() : driver.Sell());

    ASSERT_EQ(answer.Shown(), before + 1);
    EXPECT_TRUE(shown.startsWith("\"" + c.text + "\" is an invalid integer.\n\n")) << shown.toStdString();

    // After OK the game goes on exactly as it was, selections included.
    EXPECT_EQ(driver.MarketTexts(), StartMarket);
    EXPECT_EQ(driver.HoldTexts(), StartHold);
    EXPECT_EQ(FormDriver::SelectedRow(driver.Market()), 4);
    EXPECT_EQ(FormDriver::SelectedRow(driver.Hold()), 4);
    EXPECT_EQ(driver.Quantity()->text(), c.text);
    EXPECT_TRUE(form.isVisible());
  }
}

// A paste is cut at the box's limit; the failure keeps the whole text the
// box holds, and the dialog shows what the error dialog makes of it (how it
// is shortened and broken is that unit's to check) and stays on the screen
// with all of it, whatever the text's shape.
TEST_F(Window, AnOverlongQuantityIsShortenedInTheDialogOnly) {
  QString digits(40000, Qt::Uninitialized);
  for (qsizetype i = 0; i < digits.size(); ++i) {
    digits[i] = QChar(u'0' + static_cast<char16_t>(i % 10));
  }
  QString accented;
  for (int i = 0; i < 40; ++i) {
    accented += QStringLiteral("e\u0301");
  }
  struct Case {
    const char* what;
    QString pasted;
  };
  const Case cases[] = {
      {"255 digits", digits.left(255)},
      {"255 wide letters", QString(255, u'W')},
      {"7 line breaks", QString(7, u'\n')},
      {"40 letters, each with a combining accent", accented},
      {"256 digits", digits.left(256)},
      {"two-byte letters", QStringLiteral("1") + QString(200, QChar(0xE4))},
      {"255 line breaks", QString(255, u'\n')},
      {"a paste past the box's limit", digits},
  };
  std::optional<DialogSeen> seen;
  DialogWatcher answer([&seen](QMessageBox& box) {
    seen = Read(box);
    DialogWatcher::Ok(box);
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    driver.ClickEntry(driver.Market(), 4);
    driver.Paste(c.pasted);
    const QString text = c.pasted.left(32767);
    ASSERT_EQ(driver.Quantity()->text(), text);
    failures.clear();
    seen.reset();
    driver.Press(driver.Buy());

    ASSERT_TRUE(seen.has_value());
    const std::string message = "\"" + text.toStdString() + "\" is an invalid integer";
    EXPECT_EQ(failures, std::vector<std::string>{message});
    EXPECT_EQ(seen->text, ErrorDialogText(message));
    EXPECT_TRUE(seen->textFits);
    EXPECT_TRUE(seen->screen.contains(seen->frame)) << seen->frame.width() << "x" << seen->frame.height();
    for (const QRect& button : seen->buttonRects) {
      EXPECT_TRUE(seen->screen.contains(button));
    }
    EXPECT_EQ(driver.Quantity()->text(), text);
    EXPECT_EQ(driver.HoldTexts(), StartHold);
  }
}

TEST_F(Window, TabOrderAndKeyboardPlay) {
  driver.Market()->setFocus();
  std::vector<QString> order{QApplication::focusWidget()->objectName()};
  for (int i = 0; i < 7; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget()->objectName());
  }
  EXPECT_EQ(order, (std::vector<QString>{"ListBox1", "Button1", "Button2", "ListBox2", "Edit1", "Button3",
                                         "ListBox3", "ListBox1"}));

  // Tabbing into the quantity box selects its text, so typing replaces it.
  driver.ClickEntry(driver.Market(), 4);
  driver.Buy()->setFocus();
  QTest::keyClick(driver.Buy(), Qt::Key_Tab);   // to Button2
  QTest::keyClick(driver.Sell(), Qt::Key_Tab);  // to ListBox2
  QTest::keyClick(driver.Hold(), Qt::Key_Tab);  // to Edit1
  ASSERT_EQ(QApplication::focusWidget(), driver.Quantity());
  EXPECT_EQ(driver.Quantity()->selectedText(), "100");
  QTest::keyClicks(driver.Quantity(), "2");
  EXPECT_EQ(driver.Quantity()->text(), "2");

  // Enter in the quantity box does nothing: there is no default button.
  driver.ClickEntry(driver.Market(), 4);
  driver.Type("2");
  QTest::keyClick(driver.Quantity(), Qt::Key_Return);
  QTest::keyClick(driver.Quantity(), Qt::Key_Enter);
  EXPECT_EQ(game.Cargo[5], 0);
  EXPECT_EQ(FormDriver::SelectedRow(driver.Market()), 4);

  // A focused button runs on Space and on Enter.
  driver.Buy()->setFocus();
  QTest::keyClick(driver.Buy(), Qt::Key_Space);
  EXPECT_EQ(game.Cargo[5], 2);
  driver.ClickEntry(driver.Market(), 4);
  driver.Type("3");
  driver.Buy()->setFocus();
  QTest::keyClick(driver.Buy(), Qt::Key_Return);
  EXPECT_EQ(game.Cargo[5], 5);
}

// How many of list's entries a screen reader sees selected.
int SelectedItems(TListBox* list) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
  int selected = 0;
  for (int row = 0; row < accessible->childCount(); ++row) {
    selected += accessible->child(row)->state().selected ? 1 : 0;
  }
  return selected;
}

// The lists hold one selection: no gesture empties a list or moves its
// selection except a primary click on an entry, and only the primary button
// counts as a click (which suggests a quantity in the market and the hold).
TEST_F(Window, ListsKeepTheirOneSelection) {
  struct Gesture {
    const char* name;
    std::function<void(const FormDriver&, TListBox*)> perform;
    bool clicks;  // counts as a click on the list
  };
  const Gesture gestures[] = {
      {"press in the free space", [](const FormDriver& d, TListBox* l) { d.ClickBelowEntries(l); }, true},
      {"drag into the free space",
       [](const FormDriver& d, TListBox* l) {
         d.Drag(l, l->EntryRect(1).center(), FormDriver::BelowEntries(l));
       },
       true},
      {"ctrl+click on the selected entry",
       [](const FormDriver& d, TListBox* l) { d.ClickEntry(l, 1, Qt::LeftButton, Qt::ControlModifier); },
       true},
      {"ctrl+space",
       [](const FormDriver&, TListBox* l) {
         l->setFocus();
         QTest::keyClick(l, Qt::Key_Space, Qt::ControlModifier);
       },
       false},
      {"right click on another entry",
       [](const FormDriver& d, TListBox* l) { d.ClickEntry(l, 3, Qt::RightButton); }, false},
      {"middle click on another entry",
       [](const FormDriver& d, TListBox* l) { d.ClickEntry(l, 3, Qt::MiddleButton); }, false},
      {"right click in the free space",
       [](const FormDriver& d, TListBox* l) { d.ClickBelowEntries(l, Qt::RightButton); }, false},
  };
  struct List {
    TListBox* list;
    const char* suggestion;  // for the entry in row 1
  };
  for (const auto& [list, suggestion] :
       {List{driver.Market(), "33"}, List{driver.Hold(), "0"}, List{driver.Ports(), nullptr}}) {
    for (const auto& gesture : gestures) {
      SCOPED_TRACE(list->objectName().toStdString() + ", " + gesture.name);
      driver.ClickEntry(list, 1);
      driver.Type("5");
      gesture.perform(driver, list);
      EXPECT_EQ(FormDriver::SelectedRow(list), 1);
      EXPECT_EQ(SelectedItems(list), 1);
      EXPECT_EQ(driver.Quantity()->text(), gesture.clicks && suggestion != nullptr ? suggestion : "5");
    }
  }

  // With a port selected, sailing still shows it.
  driver.ClickEntry(driver.Ports(), 2);
  driver.ClickBelowEntries(driver.Ports());
  driver.Press(driver.Sail());
  EXPECT_EQ(driver.PortLabel()->text(), "Venedig");

  // A control-click on another entry is a plain click on it.
  driver.ClickEntry(driver.Market(), 4, Qt::LeftButton, Qt::ControlModifier);
  EXPECT_EQ(FormDriver::SelectedRow(driver.Market()), 4);
  EXPECT_EQ(driver.Quantity()->text(), QString::number(game.AffordableQuantity(5)));
}

// A letter typed in a list selects the next entry that begins with it, as
// a click would; Ctrl+C copies the current entry's text.
TEST_F(Window, ALetterPicksTheEntryItBeginsWith) {
  struct Case {
    TListBox* list;
    QString letter;
    int selected;
    const char* quantity;  // the box after the letter
  };
  for (const auto& [list, letter, selected, quantity] :
       {Case{driver.Market(), "z", 4, "100"}, Case{driver.Ports(), "R", 3, "100"},
        Case{driver.Ports(), "x", 3, "100"}}) {
    SCOPED_TRACE(list->objectName().toStdString() + ", " + letter.toStdString());
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(list, letter);
    EXPECT_EQ(FormDriver::SelectedRow(list), selected);
    EXPECT_EQ(list->CurrentRow(), selected);
    EXPECT_EQ(driver.Quantity()->text(), quantity);
  }
  driver.ClickEntry(driver.Hold(), 6);
  QTest::keyClick(driver.Hold(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Geld: 1000");
}

// A list whose entries are higher than it shows a scroll bar, scrolls the
// entry the keys or a click move to into view, and drops the bar again
// when the entries fit.
TEST(ListBox, ScrollsOnlyWhenItsEntriesAreHigherThanIt) {
  QWidget window;
  window.setFont(TForm1::WindowFont());
  auto* list = new TListBox(&window);
  list->setGeometry(8, 8, 176, 109);
  for (int row = 0; row < 20; ++row) {
    list->AddEntry(QString::number(row));
  }
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_NE(list->ScrollBar(), nullptr);
  EXPECT_TRUE(list->ScrollBar()->isVisible());
  EXPECT_LT(list->EntriesArea().right(), list->ScrollBar()->geometry().left());
  const auto shown = [list](int row) { return list->EntriesArea().contains(list->EntryRect(row)); };
  EXPECT_TRUE(shown(0));
  EXPECT_FALSE(shown(19));

  list->setFocus(Qt::TabFocusReason);
  QTest::keyClick(list, Qt::Key_End);
  EXPECT_EQ(list->SelectedRow(), 19);
  EXPECT_TRUE(shown(19));
  EXPECT_FALSE(shown(0));
  QTest::keyClick(list, Qt::Key_PageUp);
  EXPECT_LT(list->SelectedRow(), 19);
  EXPECT_TRUE(shown(list->SelectedRow()));
  const FormDriver driver(window);
  EXPECT_EQ(driver.ClickEntry(list, 0), 0);
  EXPECT_TRUE(shown(0));

  list->Clear();
  list->AddEntry(QStringLiteral("one"));
  EXPECT_EQ(list->ScrollBar(), nullptr);
  EXPECT_EQ(list->EntriesArea(), list->contentsRect());
}

TEST(WindowConstruction, RefusesToBeBuiltWithoutAFailureReporter) {
  Game game;
  PriceSource prices;
  EXPECT_THROW(TForm1(game, prices, FailureReporter{}), std::invalid_argument);
}

// The window manager is offered the very pixels Qt makes of the icon's PNG
// files (a pixmap of each size, as unpremultiplied ARGB), in every size.
TEST(WindowIcon, OffersThePixelsOfTheIconFiles) {
  const int sizes[] = {MERCAVELA_ICON_SIZES};
  QIcon files;
  for (const int size : sizes) {
    files.addFile(
        QStringLiteral(MERCAVELA_ICON_DIR "/hicolor/%1x%1/apps/io.github.mercavela.Mercavela.png").arg(size));
  }
  const QIcon icon = WindowIcon();
  ASSERT_EQ(files.availableSizes().size(), std::ssize(sizes));
  ASSERT_EQ(icon.availableSizes(), files.availableSizes());
  for (const QSize& size : files.availableSizes()) {
    EXPECT_EQ(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
              files.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32))
        << size.width();
  }
}

// An X11 window manager gets the same pixels in its own layout: each size,
// smallest first, as its width and height, then its pixels.
TEST(WindowIcon, TheWindowManagersPropertyHoldsEverySizeInTurn) {
  const std::span<const std::uint32_t> property = WindowIconProperty();
  std::size_t at = 0;
  int previous = 0;
  for (const WindowIconImage& image : WindowIconImages()) {
    SCOPED_TRACE(image.size);
    EXPECT_GT(image.size, previous);
    previous = image.size;
    const auto pixels = static_cast<std::size_t>(image.size) * static_cast<std::size_t>(image.size);
    ASSERT_LE(at + 2 + pixels, property.size());
    EXPECT_EQ(property[at], static_cast<std::uint32_t>(image.size));
    EXPECT_EQ(property[at + 1], static_cast<std::uint32_t>(image.size));
    EXPECT_EQ(image.pixels, property.data() + at + 2);
    at += 2 + pixels;
  }
  EXPECT_EQ(at, property.size());
}

}  // namespace
}  // namespace mercavela

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Headless unless told otherwise, also when CTest only lists the tests.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  mercavela::Application application(argc, argv);
  mercavela::app = &application;
  return RUN_ALL_TESTS();
}
