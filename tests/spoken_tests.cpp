// What a screen reader learns: first the spoken texts as the game makes them,
// without a window; then the window's accessible texts of its entries and
// buttons, and what it announces after each action. Part of window_tests, on
// Qt's offscreen platform, which has no accessibility bridge; the e2e test
// test_orca.py hears all of it under the real Orca, Qt's own focus reports
// included.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Announcer.h"
#include "Game.h"
#include "PriceSource.h"
#include "RunningGame.h"
#include "TForm1.h"
#include "support/FormDriver.h"

namespace mercavela {
namespace {

using testing_support::FormDriver;

constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();

// A fresh game's entries as spoken: the shown ones with their numbers named,
// and a list entered with none of them selected.
TEST(SpokenText, TheEntriesNameTheirNumbers) {
  const Game game;
  std::vector<std::string> market;
  std::vector<std::string> cargo;
  for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
    market.push_back(game.SpokenMarketLine(good));
    cargo.push_back(game.SpokenCargoLine(good));
  }
  cargo.push_back(Game::SpokenSeparatorLine());
  cargo.push_back(game.SpokenMoneyLine());
  EXPECT_EQ(market, (std::vector<std::string>{"Pfeffer, Preis 100", "Muskat, Preis 30", "Nelken, Preis 50",
                                              "Vanille, Preis 20", "Zimt, Preis 10"}));
  EXPECT_EQ(cargo, (std::vector<std::string>{"Pfeffer, 0 Einheiten", "Muskat, 0 Einheiten",
                                             "Nelken, 0 Einheiten", "Vanille, 0 Einheiten",
                                             "Zimt, 0 Einheiten", "Trennlinie", "Geld 1000"}));
  EXPECT_EQ(Game::NoSelectionReport(), "keine Auswahl");
  for (const GoodIndex notAGood : {0, 6, 7, -1}) {
    EXPECT_EQ(game.SpokenMarketLine(notAGood), "") << notAGood;
    EXPECT_EQ(game.SpokenCargoLine(notAGood), "") << notAGood;
  }
}

// Exactly one unit is "Einheit"; every other number, negative ones and the
// extremes included, is spoken in full with "Einheiten".
TEST(SpokenText, OnlyOneUnitIsSingular) {
  struct Case {
    std::int32_t units;
    const char* spoken;
  };
  for (const auto& [units, spoken] :
       {Case{1, "Nelken, 1 Einheit"}, Case{0, "Nelken, 0 Einheiten"}, Case{2, "Nelken, 2 Einheiten"},
        Case{-1, "Nelken, -1 Einheiten"}, Case{Int32Max, "Nelken, 2147483647 Einheiten"},
        Case{Int32Min, "Nelken, -2147483648 Einheiten"}}) {
    Game game;
    game.Cargo[3] = units;
    EXPECT_EQ(game.SpokenCargoLine(3), spoken);
  }
  Game game;
  game.Money = Int32Min;
  game.Prices[5] = Int32Max;
  EXPECT_EQ(game.SpokenMoneyLine(), "Geld -2147483648");
  EXPECT_EQ(game.SpokenMarketLine(5), "Zimt, Preis 2147483647");
}

// After a trade, taken or refused, the good's units and the money; without a
// good (nothing, the separator or the money line selected) the money alone.
TEST(SpokenText, ATradeIsReportedByTheGoodsUnitsAndTheMoney) {
  Game game;
  EXPECT_EQ(game.TradeReport(5), "Zimt, 0 Einheiten, Geld 1000");
  game.BuyGoods(5, 100);
  EXPECT_EQ(game.TradeReport(5), "Zimt, 100 Einheiten, Geld 0");
  game.BuyGoods(1, 1);
  EXPECT_EQ(game.TradeReport(1), "Pfeffer, 0 Einheiten, Geld 0") << "refused: the same numbers";
  game.SellGoods(5, 99);
  EXPECT_EQ(game.TradeReport(5), "Zimt, 1 Einheit, Geld 990");
  for (const GoodIndex notAGood : {0, 6, 7}) {
    EXPECT_EQ(game.TradeReport(notAGood), "Geld 990") << notAGood;
  }
}

// A sailing is reported by its port, or the lack of one, and every new price
// in goods order.
TEST(SpokenText, ASailingIsReportedByThePortAndEveryPrice) {
  Game game;
  game.CurrentPort = "Rom";
  EXPECT_EQ(game.SailingReport(), "Rom. Preise: Pfeffer 100, Muskat 30, Nelken 50, Vanille 20, Zimt 10");
  PriceSource prices;
  game.SailTo("", prices);
  EXPECT_EQ(game.SailingReport(),
            "kein Zielhafen. Preise: Pfeffer 104, Muskat 22, Nelken 127, Vanille 395, Zimt 204");
  game.SailTo("Alexandria", prices);
  EXPECT_EQ(game.SailingReport(),
            "Alexandria. Preise: Pfeffer 135, Muskat 21, Nelken 147, Vanille 248, Zimt 209");
}

TEST(SpokenText, ASuggestedQuantityIsReportedAsTheBoxShowsIt) {
  struct Case {
    std::int32_t quantity;
    const char* spoken;
  };
  for (const auto& [quantity, spoken] :
       {Case{0, "Menge 0"}, Case{33, "Menge 33"}, Case{-4, "Menge -4"}, Case{Int32Max, "Menge 2147483647"},
        Case{Int32Min, "Menge -2147483648"}}) {
    EXPECT_EQ(Game::QuantityReport(quantity), spoken);
  }
}

class Spoken : public testing::Test {
 protected:
  void SetUp() override {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QObject::connect(form.findChild<Announcer*>(), &Announcer::Announced,
                     [this](const QString& message) { heard.push_back(message.toStdString()); });
  }

  // What was announced since the last call, once the queued announcements
  // are out.
  std::vector<std::string> Heard() {
    for (int round = 0; round < 3; ++round) {
      QCoreApplication::processEvents();
    }
    return std::exchange(heard, {});
  }

  // The names a screen reader reads for a list's entries, from the list's
  // accessible items: the spoken text where an entry has one, else the text
  // shown. The list is a list, its items list items, one for each entry.
  static std::vector<std::string> Names(TListBox* list) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    EXPECT_EQ(accessible->role(), QAccessible::List);
    EXPECT_EQ(accessible->childCount(), list->Count());
    std::vector<std::string> names;
    for (int row = 0; row < accessible->childCount(); ++row) {
      QAccessibleInterface* entry = accessible->child(row);
      EXPECT_EQ(entry->role(), QAccessible::ListItem);
      EXPECT_EQ(accessible->indexOfChild(entry), row);
      names.push_back(entry->text(QAccessible::Name).toStdString());
    }
    return names;
  }

  void TabInto(QWidget* control) const { control->setFocus(Qt::TabFocusReason); }
  // Tabs to a button and presses it with Space.
  void Press(QWidget* button) const {
    TabInto(button);
    Key(Qt::Key_Space);
  }
  void Key(Qt::Key key) const { QTest::keyClick(QApplication::focusWidget(), key); }

  RunningGame running{[](const std::exception_ptr&) {}};
  TForm1& form = running.Form1();
  FormDriver driver{form};
  std::vector<std::string> heard;
};

// Entries say what their number is; the lists show what they always showed.
TEST_F(Spoken, EntriesAndButtonsSayWhatTheyAre) {
  EXPECT_EQ(Names(driver.Market()),
            (std::vector<std::string>{"Pfeffer, Preis 100", "Muskat, Preis 30", "Nelken, Preis 50",
                                      "Vanille, Preis 20", "Zimt, Preis 10"}));
  EXPECT_EQ(Names(driver.Hold()), (std::vector<std::string>{"Pfeffer, 0 Einheiten", "Muskat, 0 Einheiten",
                                                            "Nelken, 0 Einheiten", "Vanille, 0 Einheiten",
                                                            "Zimt, 0 Einheiten", "Trennlinie", "Geld 1000"}));
  EXPECT_EQ(Names(driver.Ports()),
            (std::vector<std::string>{"Alexandria", "Tunesien", "Venedig", "Rom", "Barcelona"}));
  EXPECT_EQ(driver.HoldTexts()[4], "Zimt  0");

  driver.ClickEntry(driver.Market(), 4);
  driver.Type("1");
  driver.Press(driver.Buy());
  EXPECT_EQ(Names(driver.Hold())[4], "Zimt, 1 Einheit");
  EXPECT_EQ(Names(driver.Hold())[6], "Geld 990");

  // The buttons are named by their words without the arrows.
  struct Button {
    QPushButton* button;
    const char* shown;
    const char* spoken;
  };
  for (const auto& [button, shown, spoken] :
       {Button{driver.Buy(), "kaufen >>>", "kaufen"}, Button{driver.Sell(), "<<< verkaufen", "verkaufen"},
        Button{driver.Sail(), "weitersegeln", "weitersegeln"}}) {
    EXPECT_EQ(button->text(), shown);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), spoken);
  }
}

// One game played by keyboard: each step's keys and what the window
// announces. Where a key moves to an entry, Qt reports the entry itself.
TEST_F(Spoken, EveryActionIsHeard) {
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> heard;
  };
  const std::vector<Step> steps{
      {"tab into the market", [&] { TabInto(driver.Market()); }, {"keine Auswahl"}},
      {"first Down selects the first entry", [&] { Key(Qt::Key_Down); }, {"Menge 10"}},
      {"End", [&] { Key(Qt::Key_End); }, {"Menge 100"}},
      {"buy", [&] { Press(driver.Buy()); }, {"Zimt, 100 Einheiten, Geld 0"}},
      {"buy with nothing selected", [&] { Key(Qt::Key_Space); }, {"Geld 0"}},
      {"back into the market, at the kept entry", [&] { TabInto(driver.Market()); }, {"keine Auswahl"}},
      {"Up from the kept entry", [&] { Key(Qt::Key_Up); }, {"Menge 0"}},
      {"tab into the hold", [&] { TabInto(driver.Hold()); }, {"keine Auswahl"}},
      {"a first End selects the money line", [&] { Key(Qt::Key_End); }, {}},
      {"Up passes the separator", [&] { Key(Qt::Key_Up); }, {"Menge 100"}},
      {"a refused sale",
       [&] {
         driver.Type("101");
         Press(driver.Sell());
       },
       {"Zimt, 100 Einheiten, Geld 0"}},
      {"sell with nothing selected", [&] { Key(Qt::Key_Space); }, {"Geld 0"}},
      {"sail with no port",
       [&] { Press(driver.Sail()); },
       {"kein Zielhafen. Preise: Pfeffer 104, Muskat 22, Nelken 127, Vanille 395, Zimt 204"}},
      {"tab into the ports", [&] { TabInto(driver.Ports()); }, {"keine Auswahl"}},
      {"first Down", [&] { Key(Qt::Key_Down); }, {}},
      {"sail to Alexandria",
       [&] { Press(driver.Sail()); },
       {"Alexandria. Preise: Pfeffer 135, Muskat 21, Nelken 147, Vanille 248, Zimt 209"}},
      {"a click on an entry", [&] { driver.ClickEntry(driver.Market(), 1); }, {"Menge 0"}},
      {"a click below the entries", [&] { driver.ClickBelowEntries(driver.Market()); }, {"Menge 0"}},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_EQ(Heard(), step.heard) << step.what;
  }
}

// What a screen reader reads of a list's entries: each one selectable, the
// selected one selected, the current one focused, also after a rebuild
// left it current and unselected; an entry found by its place on the
// screen; and its one action, which selects it as a click does. (Qt sends
// no accessibility events on the offscreen platform; test_orca.py hears
// them.)
TEST_F(Spoken, AScreenReaderReadsTheCurrentAndTheSelectedEntry) {
  TListBox* market = driver.Market();
  TabInto(market);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  driver.ClickEntry(market, 3);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(market);
  const auto states = [list](int row) { return list->child(row)->state(); };
  EXPECT_TRUE(states(3).selected);
  EXPECT_TRUE(states(3).focused);
  EXPECT_TRUE(states(3).selectable);
  EXPECT_FALSE(states(1).selected);
  EXPECT_FALSE(states(1).focused);
  EXPECT_TRUE(list->state().focused);

  // A trade rebuilds the list: its selection is gone, the entry kept.
  Press(driver.Buy());
  EXPECT_FALSE(states(3).selected);
  EXPECT_FALSE(states(3).focused) << "no entry is current in the rebuilt list";
  TabInto(market);
  EXPECT_TRUE(states(3).focused);
  EXPECT_FALSE(states(3).selected);
  EXPECT_EQ(list->child(3)->text(QAccessible::Name), "Vanille, Preis 20");
  EXPECT_EQ(list->childAt(list->child(3)->rect().center().x(), list->child(3)->rect().center().y()),
            list->child(3));

  // The entry's one action selects it, as a click does.
  QAccessibleActionInterface* action = list->child(1)->actionInterface();
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
  Heard();
  action->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(FormDriver::SelectedRow(market), 1);
  EXPECT_EQ(Heard(), std::vector<std::string>{"Menge 0"});
  action->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(FormDriver::SelectedRow(market), 1) << "the one selection stays";
}

// The keys start at the first entry of a list that has no current entry, go
// on after a rebuild from the entry that was current before (which the
// rebuild leaves unselected), whichever entry that was, and pass over the
// separator.
TEST_F(Spoken, TheKeysGoOnFromTheKeptEntry) {
  TListBox* hold = driver.Hold();
  driver.ClickEntry(hold, 4);
  TabInto(hold);
  Key(Qt::Key_Down);
  EXPECT_EQ(FormDriver::SelectedRow(hold), 6) << "Down passes over the separator";
  Key(Qt::Key_PageUp);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(FormDriver::SelectedRow(hold), 6);
  driver.ClickEntry(hold, 5);
  EXPECT_EQ(FormDriver::SelectedRow(hold), 5) << "a click still selects the separator";
  Key(Qt::Key_Up);
  EXPECT_EQ(FormDriver::SelectedRow(hold), 4);

  // A purchase by keyboard in a fresh game, and back into the market.
  struct Case {
    int bought;     // the row selected with Down and bought
    int firstDown;  // the row the first Down selects back in the market
  };
  for (const auto& [bought, firstDown] : {Case{0, 1}, Case{2, 3}}) {
    SCOPED_TRACE("bought row " + std::to_string(bought));
    RunningGame fresh{[](const std::exception_ptr&) {}};
    fresh.Form1().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh.Form1()));
    fresh.Form1().activateWindow();
    const FormDriver play(fresh.Form1());
    TListBox* market = play.Market();
    TabInto(market);
    EXPECT_LT(market->CurrentRow(), 0) << "focus alone makes no entry current";
    for (int row = 0; row <= bought; ++row) {
      Key(Qt::Key_Down);
    }
    ASSERT_EQ(FormDriver::SelectedRow(market), bought);
    Press(play.Buy());
    EXPECT_EQ(FormDriver::SelectedRow(market), -1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), market);
    EXPECT_EQ(market->CurrentRow(), bought);
    EXPECT_EQ(FormDriver::SelectedRow(market), -1);
    Key(Qt::Key_Down);
    EXPECT_EQ(FormDriver::SelectedRow(market), firstDown);
  }
}

// In a list without a current entry the first key starts from the top:
// End and Page Down select the last entry, every other key the first.
TEST_F(Spoken, TheFirstKeyInAFreshListStartsFromTheTop) {
  struct Case {
    Qt::Key key;
    int selected;
  };
  for (const auto& [key, selected] :
       {Case{Qt::Key_Down, 0}, Case{Qt::Key_Up, 0}, Case{Qt::Key_Home, 0}, Case{Qt::Key_PageUp, 0},
        Case{Qt::Key_End, 4}, Case{Qt::Key_PageDown, 4}}) {
    RunningGame fresh{[](const std::exception_ptr&) {}};
    fresh.Form1().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh.Form1()));
    fresh.Form1().activateWindow();
    TListBox* market = FormDriver(fresh.Form1()).Market();
    TabInto(market);
    Key(key);
    EXPECT_EQ(FormDriver::SelectedRow(market), selected) << "first key " << key;
  }
}

// A refused sale is heard like a taken one: the good's units and the money,
// here unchanged.
TEST_F(Spoken, ARefusedTradeIsHeardByItsUnchangedNumbers) {
  driver.ClickEntry(driver.Hold(), 4);
  driver.Type("1");
  Heard();
  driver.Press(driver.Sell());
  EXPECT_EQ(Heard(), std::vector<std::string>{"Zimt, 0 Einheiten, Geld 1000"});
  driver.ClickEntry(driver.Market(), 0);
  driver.Type("11");
  Heard();
  driver.Press(driver.Buy());
  EXPECT_EQ(Heard(), std::vector<std::string>{"Pfeffer, 0 Einheiten, Geld 1000"});
}

}  // namespace
}  // namespace mercavela
