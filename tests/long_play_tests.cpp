// A long random session played through real Qt events on the real window.
//
// Each step picks one player action from a weight table (click a list entry,
// press a key in a list, enter a quantity, buy, sell, sail) and plays it with
// the form driver. A model of the rules, written here without using Game or
// PriceSource, works out what the action must do. After every step the game
// and the window must agree with the model, and nothing but sailing may change
// the player's worth.
//
// MERCAVELA_LONG_PLAY_SEED and MERCAVELA_LONG_PLAY_ACTIONS choose the session;
// the test prints both, so a failing run can be played again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Game.h"
#include "ParseQuantity.h"
#include "RunningGame.h"
#include "TForm1.h"
#include "support/FormDriver.h"

// Shows quantity texts readably in failure messages; a long one by its start
// and length.
inline void PrintTo(const QString& text, std::ostream* out) {
  if (text.size() <= 80) {
    *out << '"' << text.toStdString() << '"';
  } else {
    *out << '"' << text.left(40).toStdString() << "...\" (" << text.size() << " characters)";
  }
}

namespace mercavela {
namespace {

using testing_support::FormDriver;

constexpr std::uint32_t DefaultSeed = 20240611U;
constexpr long long DefaultActions = 100'000;

// A whole number from the environment, or fallback when unset or unreadable.
long long EnvNumber(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') {
    return fallback;
  }
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 0);
  return (end != nullptr && *end == '\0' && value >= 0) ? value : fallback;
}

// The game as the player knows its rules, kept apart from Game and
// PriceSource: money, hold and prices, and what the quantity box and the
// port label show.
struct Model {
  enum class List { Market, Hold, Ports };

  static constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();
  static constexpr std::array<const char*, 5> Goods{"Pfeffer", "Muskat", "Nelken", "Vanille", "Zimt"};
  static constexpr std::array<const char*, 5> Ports{"Alexandria", "Tunesien", "Venedig", "Rom", "Barcelona"};
  // A new price is at least the minimum and below the maximum.
  static constexpr std::array<std::uint64_t, 5> MinPrices{50, 5, 20, 100, 60};
  static constexpr std::array<std::uint64_t, 5> MaxPrices{150, 35, 170, 450, 300};

  std::int64_t money = 1000;
  std::array<std::int64_t, 5> cargo{};
  std::array<std::int64_t, 5> prices{100, 30, 50, 20, 10};
  // Every sailing takes one output per good, in goods order, from a standard
  // MT19937 seeded with 0.
  std::mt19937 priceDraws{0U};

  // The text in the quantity box and the quantity it stands for; none when
  // the window must refuse the text.
  QString box = QStringLiteral("0");
  std::optional<std::int32_t> boxValue = 0;
  QString port = QStringLiteral("Alexandria");

  // Each trade returns whether it moved goods and money: a trade that is not
  // covered, that has no good selected, or whose quantity is negative or
  // would carry an amount past the 32-bit range changes nothing.
  bool Buy(int row, std::int64_t quantity) {
    if (row < 0 || row > 4 || quantity <= 0) {
      return false;
    }
    const auto i = static_cast<std::size_t>(row);
    const std::int64_t cost = prices[i] * quantity;
    if (cost > money || cargo[i] + quantity > Int32Max) {
      return false;
    }
    money -= cost;
    cargo[i] += quantity;
    return true;
  }

  bool Sell(int row, std::int64_t quantity) {
    if (row < 0 || row > 4 || quantity <= 0) {
      return false;
    }
    const auto i = static_cast<std::size_t>(row);
    const std::int64_t proceeds = prices[i] * quantity;
    if (quantity > cargo[i] || money + proceeds > Int32Max) {
      return false;
    }
    money += proceeds;
    cargo[i] -= quantity;
    return true;
  }

  // Sails to the port in portRow (none selected: -1) and draws new prices.
  void Sail(int portRow) {
    port = portRow < 0 ? QString{} : QString::fromLatin1(Ports[static_cast<std::size_t>(portRow)]);
    for (std::size_t i = 0; i < prices.size(); ++i) {
      const std::uint64_t x = priceDraws();
      prices[i] = static_cast<std::int64_t>(MinPrices[i] + (((MaxPrices[i] - MinPrices[i]) * x) >> 32));
    }
  }

  // Picking a good in the market suggests the units the money buys, picking
  // one in the hold the units held; any other pick leaves the box alone.
  void Pick(List list, int row) {
    if (row < 0 || row > 4 || list == List::Ports) {
      return;
    }
    const auto i = static_cast<std::size_t>(row);
    boxValue = static_cast<std::int32_t>(list == List::Market ? money / prices[i] : cargo[i]);
    box = QString::number(*boxValue);
  }

  std::vector<std::string> MarketLines() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < Goods.size(); ++i) {
      lines.push_back(std::string{Goods[i]} + "  " + std::to_string(prices[i]));
    }
    return lines;
  }

  std::vector<std::string> HoldLines() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < Goods.size(); ++i) {
      lines.push_back(std::string{Goods[i]} + "  " + std::to_string(cargo[i]));
    }
    lines.emplace_back("----------");
    lines.push_back("Geld: " + std::to_string(money));
    return lines;
  }
};

// A text for the quantity box and the quantity it stands for, known from the
// way it was made; none when the window must refuse it. A long text is
// pasted, a short one typed.
struct QuantityText {
  QString text;
  std::optional<std::int32_t> value;
  bool pasted = false;
};

std::int64_t WorthOf(const Game& game) {
  std::int64_t worth = game.Money;
  for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
    worth += std::int64_t{game.Cargo[good]} * game.Prices[good];
  }
  return worth;
}

// The message of a reported failure if it is an EConvertError, else nothing.
std::optional<std::string> ConvertErrorMessage(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EConvertError& error) {
    return std::string{error.what()};
  } catch (...) {
    return std::nullopt;
  }
}

// One player at the real window, with the model beside it.
class Session {
 public:
  explicit Session(std::uint32_t seed)
      : running_([this](const std::exception_ptr& failure) { failures_.push_back(failure); }),
        driver_(window_),
        random_(seed) {}

  void Play(long long actions);

  long long sailings = 0;
  long long trades = 0;   // with a valid quantity
  long long settled = 0;  // of those, the ones that moved goods and money
  long long refusals = 0;
  long long longTexts = 0;

  // The player's actions, picked by weight from Actions.
  void ClickEntry();
  void ClickBelowEntries();
  void PressNavigationKey();
  void EnterQuantity();
  void PressBuy();
  void PickAndBuy();
  void PressSell();
  void PickAndSell();
  void Sail();

 private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  Model::List AnyList() { return static_cast<Model::List>(Below(3)); }
  TListBox* Widget(Model::List list) const;
  void PickAfterClick(Model::List list, int rowWhileDown);
  void Trade(Model::List side);

  QuantityText NextQuantityText();
  QuantityText LongText();
  void Enter(const QuantityText& quantity);

  void ExpectGameAsModel() const;
  void ExpectWindowAsModel() const;

  std::vector<std::exception_ptr> failures_;
  RunningGame running_;
  Game& game_ = running_.State();
  TForm1& window_ = running_.Form1();
  FormDriver driver_;
  std::mt19937 random_;
  // Small, larger, negative and any 32-bit decimals, refused texts, long texts.
  std::discrete_distribution<int> quantityKinds_{40, 20, 6, 6, 27, 1};
  Model model_;
  // What the current action did, for the checks after it.
  std::optional<QString> refused_;
  bool sailed_ = false;
};

struct WeightedAction {
  double weight;
  void (Session::*play)();
  const char* name;
};

// How often the player does what, in percent.
const std::array<WeightedAction, 9> Actions{{
    {24, &Session::ClickEntry, "click a list entry"},
    {6, &Session::ClickBelowEntries, "click below the entries"},
    {15, &Session::PressNavigationKey, "press a key in a list"},
    {25, &Session::EnterQuantity, "enter a quantity"},
    {6, &Session::PressBuy, "press buy"},
    {8, &Session::PickAndBuy, "pick a good and buy"},
    {4, &Session::PressSell, "press sell"},
    {7, &Session::PickAndSell, "pick a good and sell"},
    {5, &Session::Sail, "sail"},
}};

TListBox* Session::Widget(Model::List list) const {
  switch (list) {
    case Model::List::Market:
      return driver_.Market();
    case Model::List::Hold:
      return driver_.Hold();
    case Model::List::Ports:
      return driver_.Ports();
  }
  return nullptr;
}

// The window answers a click for the row selected while the button is down
// (the list selects on the press), and again should the release change it.
void Session::PickAfterClick(Model::List list, int rowWhileDown) {
  model_.Pick(list, rowWhileDown);
  const int row = FormDriver::SelectedRow(Widget(list));
  if (row != rowWhileDown) {
    model_.Pick(list, row);
  }
}

void Session::ClickEntry() {
  const Model::List list = AnyList();
  TListBox* widget = Widget(list);
  PickAfterClick(list, driver_.ClickEntry(widget, Below(widget->Count())));
}

// Selects nothing new, but the window answers the click for the entry that
// stays selected.
void Session::ClickBelowEntries() {
  const Model::List list = AnyList();
  TListBox* widget = Widget(list);
  if (FormDriver::HasSpaceBelowEntries(widget)) {
    PickAfterClick(list, driver_.ClickBelowEntries(widget));
  }
}

// Only a key that moves the selection counts as a pick.
void Session::PressNavigationKey() {
  static constexpr std::array<Qt::Key, 6> Keys{Qt::Key_Up,  Qt::Key_Down,   Qt::Key_Home,
                                               Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
  const Model::List list = AnyList();
  TListBox* widget = Widget(list);
  const int rowBefore = FormDriver::SelectedRow(widget);
  driver_.PressKey(widget, Keys[static_cast<std::size_t>(Below(static_cast<int>(Keys.size())))]);
  const int row = FormDriver::SelectedRow(widget);
  if (row != rowBefore) {
    model_.Pick(list, row);
  }
}

void Session::EnterQuantity() { Enter(NextQuantityText()); }

void Session::PressBuy() { Trade(Model::List::Market); }
void Session::PressSell() { Trade(Model::List::Hold); }

// Every trade rebuilds the lists, which drops their selection; so the player
// usually picks the good again, and sometimes types an amount over the
// suggestion.
void Session::PickAndBuy() {
  PickAfterClick(Model::List::Market, driver_.ClickEntry(driver_.Market(), Below(5)));
  if (Below(10) < 3) {
    Enter(NextQuantityText());
  }
  Trade(Model::List::Market);
}

void Session::PickAndSell() {
  PickAfterClick(Model::List::Hold, driver_.ClickEntry(driver_.Hold(), Below(5)));
  if (Below(10) < 3) {
    Enter(NextQuantityText());
  }
  Trade(Model::List::Hold);
}

// Presses buy (side Market) or sell (side Hold) for the good selected there.
void Session::Trade(Model::List side) {
  TListBox* list = Widget(side);
  const int row = FormDriver::SelectedRow(list);
  driver_.Press(side == Model::List::Market ? driver_.Buy() : driver_.Sell());
  if (!model_.boxValue) {
    ++refusals;
    refused_ = model_.box;
    // A refused text changes nothing, not even the selection.
    ASSERT_EQ(FormDriver::SelectedRow(list), row);
    return;
  }
  ++trades;
  const bool moved =
      side == Model::List::Market ? model_.Buy(row, *model_.boxValue) : model_.Sell(row, *model_.boxValue);
  settled += moved ? 1 : 0;
}

void Session::Sail() {
  const int portRow = FormDriver::SelectedRow(driver_.Ports());
  driver_.Press(driver_.Sail());
  model_.Sail(portRow);
  sailed_ = true;
  ++sailings;
}

// Mostly plain decimals, whose value is known by construction, some texts the
// window must refuse, and rarely a long one.
QuantityText Session::NextQuantityText() {
  static const std::array<QString, 11> Refused{
      QString{},
      QStringLiteral("abc"),
      QStringLiteral("1.5"),
      QStringLiteral("12 "),
      QStringLiteral("- 5"),
      QStringLiteral("2147483648"),
      QStringLiteral("-2147483649"),
      QStringLiteral("Geld: 1000"),
      QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92"),  // fullwidth digits 1 2
      QString::fromUtf8("\xE2\x88\x92"
                        "5"),           // minus sign, 5
      QString::fromUtf8("12\xC3\xA4"),  // 12 and a-umlaut
  };
  const auto decimal = [](std::int32_t value) { return QuantityText{QString::number(value), value}; };
  switch (quantityKinds_(random_)) {
    case 0:
      return decimal(Below(60));
    case 1:
      return decimal(Below(2500));
    case 2:  // refused by the game, not by the window
      return decimal(-1 - Below(2500));
    case 3:  // mostly far too much to trade
      return decimal(static_cast<std::int32_t>(random_()));
    case 4:
      return {Refused[static_cast<std::size_t>(Below(static_cast<int>(Refused.size())))], std::nullopt};
    default:
      return LongText();
  }
}

// A few hundred bytes up to some tens of kilobytes of digits and letters:
// far longer than any quantity, so refused.
QuantityText Session::LongText() {
  static const QString Characters =
      QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  QString text(std::uniform_int_distribution<int>(300, 30'000)(random_), QChar{});
  for (QChar& c : text) {
    c = Characters[Below(static_cast<int>(Characters.size()))];
  }
  return {text, std::nullopt, true};
}

// Short texts are typed key by key; a long one is pasted, as a player would.
void Session::Enter(const QuantityText& quantity) {
  if (quantity.pasted) {
    driver_.Paste(quantity.text);
    ++longTexts;
  } else {
    driver_.Type(quantity.text);
  }
  model_.box = quantity.text;
  model_.boxValue = quantity.value;
}

void Session::ExpectGameAsModel() const {
  ASSERT_GE(game_.Money, 0);
  ASSERT_EQ(game_.Money, model_.money);
  for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
    const auto i = static_cast<std::size_t>(good - FirstGood);
    ASSERT_GE(game_.Cargo[good], 0) << Model::Goods[i];
    ASSERT_EQ(game_.Cargo[good], model_.cargo[i]) << Model::Goods[i];
    ASSERT_EQ(game_.Prices[good], model_.prices[i]) << Model::Goods[i];
  }
}

void Session::ExpectWindowAsModel() const {
  ASSERT_EQ(FormDriver::Texts(driver_.Market()), model_.MarketLines());
  ASSERT_EQ(FormDriver::Texts(driver_.Hold()), model_.HoldLines());
  ASSERT_EQ(driver_.Quantity()->text(), model_.box);
  ASSERT_EQ(driver_.PortLabel()->text(), model_.port);
}

void Session::Play(long long actions) {
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  ASSERT_NO_FATAL_FAILURE(ExpectGameAsModel());
  ASSERT_NO_FATAL_FAILURE(ExpectWindowAsModel());

  std::vector<double> weights;
  for (const WeightedAction& action : Actions) {
    weights.push_back(action.weight);
  }
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());

  for (long long step = 0; step < actions; ++step) {
    const WeightedAction& action = Actions[pick(random_)];
    SCOPED_TRACE("action " + std::to_string(step) + ": " + action.name);
    const std::int64_t worthBefore = WorthOf(game_);
    const std::size_t failuresBefore = failures_.size();
    refused_.reset();
    sailed_ = false;

    ASSERT_NO_FATAL_FAILURE((this->*action.play)());

    // A refused text is reported once, with the whole text in the message;
    // nothing else fails.
    if (refused_) {
      ASSERT_EQ(failures_.size(), failuresBefore + 1);
      const auto message = ConvertErrorMessage(failures_.back());
      ASSERT_TRUE(message.has_value()) << "the failure is not an EConvertError";
      ASSERT_EQ(*message, "\"" + refused_->toStdString() + "\" is an invalid integer");
    } else {
      ASSERT_EQ(failures_.size(), failuresBefore);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectGameAsModel());
    ASSERT_NO_FATAL_FAILURE(ExpectWindowAsModel());
    if (!sailed_) {
      ASSERT_EQ(WorthOf(game_), worthBefore);
    }

    // Let deferred layouts and paints happen now and then, as they would
    // between a real player's clicks.
    if (step % 64 == 0) {
      QCoreApplication::processEvents();
    }
  }
}

TEST(LongPlay, RandomSessionKeepsWindowGameAndModelInStep) {
  const auto seed = static_cast<std::uint32_t>(EnvNumber("MERCAVELA_LONG_PLAY_SEED", DefaultSeed));
  const long long actions = EnvNumber("MERCAVELA_LONG_PLAY_ACTIONS", DefaultActions);
  std::printf("long play: seed %u (MERCAVELA_LONG_PLAY_SEED), %lld actions (MERCAVELA_LONG_PLAY_ACTIONS)\n",
              seed, actions);
  std::fflush(stdout);
  RecordProperty("seed", std::to_string(seed));

  Session session(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  ASSERT_NO_FATAL_FAILURE(session.Play(actions));

  std::printf(
      "long play: %lld sailings, %lld trades (%lld moved goods), %lld refused texts, %lld long texts "
      "pasted\n",
      session.sailings, session.trades, session.settled, session.refusals, session.longTexts);
  // A session this long must have exercised every kind of outcome.
  EXPECT_GT(session.sailings, 0);
  EXPECT_GT(session.settled, 0);
  EXPECT_GT(session.refusals, 0);
}

}  // namespace
}  // namespace mercavela

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
