// Widget tests of the main window on Qt's offscreen platform, driven through
// real Qt input events, with the real application object and its dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Application.h"
#include "Game.h"
#include "PriceSource.h"
#include "TForm1.h"

namespace mercavela {
namespace {

Application* app = nullptr;

std::vector<std::string> Texts(const QListWidget* list) {
  std::vector<std::string> texts;
  for (int row = 0; row < list->count(); ++row) {
    texts.push_back(list->item(row)->text().toStdString());
  }
  return texts;
}

int SelectedRow(const QListWidget* list) {
  const auto selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

// What the error dialog showed, and which button the test pressed.
struct DialogSeen {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<QString> buttons;  // left to right
  QString defaultButton;
};

// Answers the next modal message box with OK once it is shown and records it.
class DialogAnswerer {
 public:
  DialogAnswerer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  const std::optional<DialogSeen>& Seen() const { return seen_; }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      return;
    }
    timer_.stop();
    DialogSeen seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    auto buttons = box->buttons();
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
      return a->mapToGlobal(QPoint{}).x() < b->mapToGlobal(QPoint{}).x();
    });
    for (auto* button : buttons) {
      seen.buttons.push_back(button->text());
    }
    if (box->defaultButton() != nullptr) {
      seen.defaultButton = box->defaultButton()->text();
    }
    seen_ = seen;
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  }

  QTimer timer_;
  std::optional<DialogSeen> seen_;
};

class Window : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>(game, prices,
                                    [](std::exception_ptr failure) { app->ReportFailure(failure); });
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
  }

  template <typename T>
  T* Child(const char* name) const {
    auto* child = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QListWidget* Market() const { return Child<QListWidget>("ListBox1"); }
  QListWidget* Hold() const { return Child<QListWidget>("ListBox2"); }
  QListWidget* Ports() const { return Child<QListWidget>("ListBox3"); }
  QLineEdit* Quantity() const { return Child<QLineEdit>("Edit1"); }
  QLabel* Port() const { return Child<QLabel>("Label2"); }
  QPushButton* Buy() const { return Child<QPushButton>("Button1"); }
  QPushButton* Sell() const { return Child<QPushButton>("Button2"); }
  QPushButton* Sail() const { return Child<QPushButton>("Button3"); }

  static void ClickRow(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
  static void ClickBelowEntries(QListWidget* list) {
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    const QPoint below{last.center().x(), last.bottom() + 4};
    ASSERT_TRUE(list->viewport()->rect().contains(below));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
  }
  void TypeQuantity(const QString& text) const {
    Quantity()->setFocus();
    QTest::keyClick(Quantity(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Quantity(), Qt::Key_Delete);
    for (const QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(Quantity(), c.toLatin1());
      } else {  // typed like a key of a German keyboard layout
        QTest::sendKeyEvent(QTest::Click, Quantity(), Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
    ASSERT_EQ(Quantity()->text(), text);
  }

  std::vector<std::string> MarketOf(const Game& g) const {
    std::vector<std::string> lines;
    for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
      lines.push_back(g.MarketLine(good));
    }
    return lines;
  }

  Game game;
  PriceSource prices;
  std::unique_ptr<TForm1> form;
};

const std::vector<std::string> StartMarket{"Pfeffer  100", "Muskat  30", "Nelken  50", "Vanille  20",
                                           "Zimt  10"};
const std::vector<std::string> StartHold{"Pfeffer  0", "Muskat  0",  "Nelken  0", "Vanille  0",
                                         "Zimt  0",    "----------", "Geld: 1000"};

TEST_F(Window, StartsWithAFreshGameInItsStoredLayout) {
  EXPECT_EQ(form->windowTitle(), "Mercavela");
  EXPECT_EQ(form->pos(), QPoint(404, 121));
  EXPECT_EQ(form->size(), QSize(559, 335));
  EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::white));

  EXPECT_EQ(Texts(Market()), StartMarket);
  EXPECT_EQ(Texts(Hold()), StartHold);
  EXPECT_EQ(Texts(Ports()),
            (std::vector<std::string>{"Alexandria", "Tunesien", "Venedig", "Rom", "Barcelona"}));
  EXPECT_EQ(Quantity()->text(), "0");
  EXPECT_EQ(Port()->text(), "Alexandria");
  for (auto* list : {Market(), Hold(), Ports()}) {
    EXPECT_EQ(SelectedRow(list), -1) << list->objectName().toStdString();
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
    EXPECT_EQ(Child<QWidget>(name)->geometry(), geometry) << name;
  }
  EXPECT_EQ(Quantity()->maxLength(), std::numeric_limits<int>::max())
      << "the quantity box has no length limit";
  EXPECT_EQ(Child<QLabel>("Label1")->font().family(), "Arial Narrow");
  EXPECT_EQ(Child<QLabel>("Label1")->font().pixelSize(), 16);
  EXPECT_TRUE(Port()->font().italic());
  EXPECT_EQ(Port()->font().pixelSize(), 19);
  EXPECT_EQ(Market()->font().family(), "Arial");
  EXPECT_EQ(Market()->font().pixelSize(), 16);
}

TEST_F(Window, TheRoadOfOnePurchase) {
  ClickRow(Market(), 4);
  EXPECT_EQ(Quantity()->text(), "100");

  QTest::mouseClick(Buy(), Qt::LeftButton);

  EXPECT_EQ(Texts(Market()), StartMarket);
  EXPECT_EQ(Texts(Hold()), (std::vector<std::string>{"Pfeffer  0", "Muskat  0", "Nelken  0", "Vanille  0",
                                                     "Zimt  100", "----------", "Geld: 0"}));
  EXPECT_EQ(SelectedRow(Market()), -1);
  EXPECT_EQ(SelectedRow(Hold()), -1);
  EXPECT_EQ(Quantity()->text(), "100");
  EXPECT_EQ(game.Money, 0);
  EXPECT_EQ(game.Cargo[5], 100);

  // Selling it back through the hold restores the purse.
  ClickRow(Hold(), 4);
  EXPECT_EQ(Quantity()->text(), "100");
  QTest::mouseClick(Sell(), Qt::LeftButton);
  EXPECT_EQ(Texts(Hold()), StartHold);
}

TEST_F(Window, SelectingAnEntrySuggestsAQuantity) {
  ClickRow(Market(), 1);  // Muskat at 30 with 1000 in cash
  EXPECT_EQ(Quantity()->text(), "33");
  ClickRow(Hold(), 0);
  EXPECT_EQ(Quantity()->text(), "0");

  // The keyboard moves the selection, and every move suggests again.
  ClickRow(Market(), 0);
  EXPECT_EQ(Quantity()->text(), "10");
  struct Step {
    Qt::Key key;
    const char* expected;
  };
  for (const auto& [key, expected] :
       {Step{Qt::Key_Down, "33"}, Step{Qt::Key_Down, "20"}, Step{Qt::Key_End, "100"}, Step{Qt::Key_Up, "50"},
        Step{Qt::Key_Home, "10"}, Step{Qt::Key_PageDown, "100"}}) {
    QTest::keyClick(Market(), key);
    EXPECT_EQ(Quantity()->text(), expected) << "after key " << key;
  }

  // A click on the entry already selected, or in the free space below the
  // entries, suggests again for the selected entry and keeps the selection.
  ClickRow(Market(), 1);
  TypeQuantity("5");
  ClickBelowEntries(Market());
  EXPECT_EQ(SelectedRow(Market()), 1);
  EXPECT_EQ(Quantity()->text(), "33");
  const QRect last = Market()->visualItemRect(Market()->item(4));
  QTest::mousePress(Market()->viewport(), Qt::LeftButton, {}, last.center());
  QTest::mouseMove(Market()->viewport(), QPoint{last.center().x(), last.bottom() + 8});
  QTest::mouseRelease(Market()->viewport(), Qt::LeftButton, {}, QPoint{last.center().x(), last.bottom() + 8});
  EXPECT_EQ(SelectedRow(Market()), 4) << "dragging into the free space keeps the selection";
  EXPECT_EQ(Quantity()->text(), "100");
  TypeQuantity("5");
  ClickRow(Market(), 4);
  TypeQuantity("5");
  ClickRow(Market(), 4);
  EXPECT_EQ(Quantity()->text(), "100");
}

TEST_F(Window, SomethingThatIsNoGoodLeavesTheQuantityAlone) {
  TypeQuantity("17");
  ClickRow(Hold(), 5);  // the separator
  EXPECT_EQ(Quantity()->text(), "17");
  ClickRow(Hold(), 6);  // the money line
  EXPECT_EQ(Quantity()->text(), "17");
  ClickBelowEntries(Market());  // nothing selected yet
  EXPECT_EQ(Quantity()->text(), "17");

  // Buying and selling with no good selected changes nothing but still
  // rebuilds the lists.
  ClickRow(Hold(), 6);
  QTest::mouseClick(Sell(), Qt::LeftButton);
  EXPECT_EQ(SelectedRow(Hold()), -1);
  QTest::mouseClick(Buy(), Qt::LeftButton);
  EXPECT_EQ(Texts(Hold()), StartHold);
  EXPECT_EQ(game.Money, 1000);
}

TEST_F(Window, SailingDrawsNewPricesWithOrWithoutAPort) {
  PriceSource reference;
  Game expected;

  QTest::mouseClick(Sail(), Qt::LeftButton);
  expected.DrawPrices(reference);
  EXPECT_EQ(Port()->text(), "") << "no port selected empties the label";
  EXPECT_EQ(Texts(Market()), MarketOf(expected));
  EXPECT_EQ(Texts(Market())[0], "Pfeffer  104");

  ClickRow(Ports(), 3);
  for (int again = 0; again < 2; ++again) {
    QTest::mouseClick(Sail(), Qt::LeftButton);
    expected.DrawPrices(reference);
    EXPECT_EQ(Port()->text(), "Rom");
    EXPECT_EQ(SelectedRow(Ports()), 3) << "the port list keeps its selection";
    EXPECT_EQ(Texts(Market()), MarketOf(expected));
  }
}

TEST_F(Window, ThePortLabelFitsItsCaption) {
  const int alexandria = Port()->width();
  EXPECT_EQ(Port()->size(), Port()->sizeHint());
  ClickRow(Ports(), 3);
  QTest::mouseClick(Sail(), Qt::LeftButton);
  EXPECT_EQ(Port()->size(), Port()->sizeHint());
  const int rom = Port()->width();
  ClickRow(Ports(), 4);
  QTest::mouseClick(Sail(), Qt::LeftButton);
  EXPECT_EQ(Port()->size(), Port()->sizeHint());
  EXPECT_LT(rom, Port()->width());
  EXPECT_LT(rom, alexandria);
  EXPECT_EQ(Port()->pos(), QPoint(216, 280));
  EXPECT_FALSE(Port()->wordWrap());
  EXPECT_FALSE(Port()->autoFillBackground());
}

TEST_F(Window, TheQuantityBoxKeepsItsTextThroughEveryAction) {
  ClickRow(Market(), 4);
  TypeQuantity("7");
  QTest::mouseClick(Buy(), Qt::LeftButton);
  EXPECT_EQ(game.Cargo[5], 7);
  ClickRow(Hold(), 4);
  TypeQuantity("3");
  QTest::mouseClick(Sell(), Qt::LeftButton);
  EXPECT_EQ(game.Cargo[5], 4);
  QTest::mouseClick(Sail(), Qt::LeftButton);
  EXPECT_EQ(Quantity()->text(), "3");
}

TEST_F(Window, RefusedTradesAreSilent) {
  struct Case {
    int marketRow;
    const char* quantity;
  };
  for (const auto& [row, quantity] : {Case{4, "101"}, Case{0, "-3"}, Case{4, "429496730"}, Case{2, "0"}}) {
    ClickRow(Market(), row);
    TypeQuantity(QString::fromLatin1(quantity));
    QTest::mouseClick(Buy(), Qt::LeftButton);
    EXPECT_EQ(Texts(Hold()), StartHold) << quantity;
  }
  ClickRow(Hold(), 0);
  TypeQuantity("1");
  QTest::mouseClick(Sell(), Qt::LeftButton);
  EXPECT_EQ(Texts(Hold()), StartHold);
}

TEST_F(Window, AQuantityThatIsNoWholeNumberShowsTheErrorDialog) {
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
  for (const auto& c : cases) {
    ClickRow(Market(), 4);
    ClickRow(Hold(), 4);
    TypeQuantity(c.text);
    DialogAnswerer answerer;
    QTest::mouseClick(c.buy ? Buy() : Sell(), Qt::LeftButton);

    ASSERT_TRUE(answerer.Seen().has_value()) << c.text.toStdString();
    const auto& seen = *answerer.Seen();
    EXPECT_EQ(seen.title, QCoreApplication::applicationName());
    EXPECT_EQ(seen.text, "\"" + c.text +
                             "\" is an invalid integer.\n\nPress OK to ignore and risk data corruption.\n"
                             "Press Cancel to kill the program.");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, (std::vector<QString>{"OK", "Cancel"}));
    EXPECT_EQ(seen.defaultButton, "OK");

    // After OK the game goes on exactly as it was, selections included.
    EXPECT_EQ(Texts(Market()), StartMarket);
    EXPECT_EQ(Texts(Hold()), StartHold);
    EXPECT_EQ(SelectedRow(Market()), 4);
    EXPECT_EQ(SelectedRow(Hold()), 4);
    EXPECT_EQ(Quantity()->text(), c.text);
    EXPECT_TRUE(form->isVisible());
  }
}

TEST_F(Window, TabOrderAndKeyboardPlay) {
  Market()->setFocus();
  std::vector<QString> order{QApplication::focusWidget()->objectName()};
  for (int i = 0; i < 7; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget()->objectName());
  }
  EXPECT_EQ(order, (std::vector<QString>{"ListBox1", "Button1", "Button2", "ListBox2", "Edit1", "Button3",
                                         "ListBox3", "ListBox1"}));

  // Tabbing into the quantity box selects its text, so typing replaces it.
  ClickRow(Market(), 4);
  Buy()->setFocus();
  QTest::keyClick(Buy(), Qt::Key_Tab);   // to Button2
  QTest::keyClick(Sell(), Qt::Key_Tab);  // to ListBox2
  QTest::keyClick(Hold(), Qt::Key_Tab);  // to Edit1
  ASSERT_EQ(QApplication::focusWidget(), Quantity());
  EXPECT_EQ(Quantity()->selectedText(), "100");
  QTest::keyClicks(Quantity(), "2");
  EXPECT_EQ(Quantity()->text(), "2");

  // Enter in the quantity box does nothing: there is no default button.
  ClickRow(Market(), 4);
  TypeQuantity("2");
  QTest::keyClick(Quantity(), Qt::Key_Return);
  QTest::keyClick(Quantity(), Qt::Key_Enter);
  EXPECT_EQ(game.Cargo[5], 0);
  EXPECT_EQ(SelectedRow(Market()), 4);

  // A focused button runs on Space and on Enter.
  Buy()->setFocus();
  QTest::keyClick(Buy(), Qt::Key_Space);
  EXPECT_EQ(game.Cargo[5], 2);
  ClickRow(Market(), 4);
  TypeQuantity("3");
  Buy()->setFocus();
  QTest::keyClick(Buy(), Qt::Key_Return);
  EXPECT_EQ(game.Cargo[5], 5);
}

TEST(ErrorText, FullStopIsAddedOnlyWhenMissing) {
  EXPECT_EQ(
      StandardErrorText("\"abc\" is an invalid integer"),
      "\"abc\" is an invalid integer.\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill "
      "the program.");
  EXPECT_EQ(StandardErrorText("Done."),
            "Done.\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");
  EXPECT_EQ(StandardErrorText(""),
            ".\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.");
  EXPECT_EQ(FailureMessage(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
  EXPECT_EQ(FailureMessage(std::make_exception_ptr(42)), "Unknown failure");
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
