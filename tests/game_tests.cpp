// The trading rules and the game's texts, without a window.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Game.h"

namespace mercavela {
namespace {

// The ends of the 32-bit range in which money, prices and cargo are kept; the cases below go right
// up to them.
constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();

TEST(Game, ANewGameShowsTheStartingLists) {
  const Game game;
  std::vector<std::string> market;
  std::vector<std::string> cargo;
  for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
    market.push_back(game.MarketLine(good));
    cargo.push_back(game.CargoLine(good));
  }
  // The hold list goes on after the last good: the separator takes position 6 and the money line
  // position 7, which the trade cases below use as goods that do not exist.
  cargo.push_back(Game::SeparatorLine());
  cargo.push_back(game.MoneyLine());

  EXPECT_EQ(market, (std::vector<std::string>{"Pfeffer  100", "Muskat  30", "Nelken  50", "Vanille  20",
                                              "Zimt  10"}));
  EXPECT_EQ(cargo, (std::vector<std::string>{"Pfeffer  0", "Muskat  0", "Nelken  0", "Vanille  0", "Zimt  0",
                                             "----------", "Geld: 1000"}));
  EXPECT_EQ(game.CurrentPort, "Alexandria");
}

// Alters the game by play and by direct writes first, so that a value ResetGame leaves alone shows
// up as a difference.
TEST(Game, ResetGameRestoresEveryStartingValue) {
  Game game;
  PriceSource prices;
  game.SailTo("Rom", prices);
  // Pfeffer costs less than 150 after a sailing, so three units are covered by 1000 and the hold
  // is not empty before the reset.
  game.BuyGoods(1, 3);
  game.Money = -5;
  game.GoodsNames[2] = "changed";
  game.MaxPrices[4] = 1;
  game.ResetGame();
  EXPECT_EQ(game.Money, 1000);
  EXPECT_EQ(game.GoodsNames, (PerGood<std::string>{"Pfeffer", "Muskat", "Nelken", "Vanille", "Zimt"}));
  // Starting prices are fixed and need not lie in the range for draws: Vanille starts at 20
  // although its minimum is 100.
  EXPECT_EQ(game.Prices, (PerGood<std::int32_t>{100, 30, 50, 20, 10}));
  EXPECT_EQ(game.MinPrices, (PerGood<std::int32_t>{50, 5, 20, 100, 60}));
  EXPECT_EQ(game.MaxPrices, (PerGood<std::int32_t>{150, 35, 170, 450, 300}));
  EXPECT_EQ(game.Cargo, (PerGood<std::int32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(game.CurrentPort, "Alexandria");
}

TEST(Game, NumbersAreWrittenAsPlainDecimal) {
  Game game;
  // Min has no positive counterpart in 32 bits, so writing a number by negating it first would
  // fail here.
  game.Money = Min;
  game.Cargo[3] = -42;
  game.Prices[5] = Max;
  EXPECT_EQ(game.MoneyLine(), "Geld: -2147483648");
  EXPECT_EQ(game.CargoLine(3), "Nelken  -42");
  EXPECT_EQ(game.MarketLine(5), "Zimt  2147483647");
  EXPECT_EQ(ToDecimal(0), "0");
  EXPECT_EQ(ToDecimal(7), "7");
}

enum class Trade { Buy, Sell };

struct TradeCase {
  const char* what;
  Trade trade;
  GoodIndex good;
  std::int32_t money, price, cargo, quantity;
  std::int32_t moneyAfter, cargoAfter;  // equal to money and cargo when refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TradeCase; without it a failure would show the raw bytes.
void PrintTo(const TradeCase& c, std::ostream* os) { *os << c.what; }

class Rules : public testing::TestWithParam<TradeCase> {};

// A refusal is recognised by its effect alone: money and cargo keep their values. Prices and the
// other goods must stay the same in either outcome.
TEST_P(Rules, TradeIsAcceptedOrRefusedExactly) {
  const auto& c = GetParam();
  Game game;
  game.Money = c.money;
  // For an index that is no good, price and cargo go to good 1. This keeps the array access in
  // range and gives a trade wrongly booked there something to change.
  const GoodIndex priced = IsGood(c.good) ? c.good : 1;
  game.Prices[priced] = c.price;
  game.Cargo[priced] = c.cargo;
  const Game before = game;

  if (c.trade == Trade::Buy) {
    game.BuyGoods(c.good, c.quantity);
  } else {
    game.SellGoods(c.good, c.quantity);
  }

  EXPECT_EQ(game.Money, c.moneyAfter);
  EXPECT_EQ(game.Cargo[priced], c.cargoAfter);
  for (GoodIndex other = FirstGood; other <= LastGood; ++other) {
    if (other != priced) {
      EXPECT_EQ(game.Cargo[other], before.Cargo[other]) << "good " << other;
    }
  }
  EXPECT_EQ(game.Prices, before.Prices);
}

// The true cost of 429496730 units at 10 is 2^32 + 4: it must not wrap to 4.
constexpr std::int32_t WrapQuantity = 429496730;

// Limits are tested in pairs: at price 10, 100 units use up 1000 exactly, while 101 cost 1010 and
// are refused. An uncovered trade is refused whole, never cut down to what would fit. Negative
// quantities need their own check, since buying -3 at 100 would cost -300 and pass a plain
// comparison with the money. Each name becomes part of a test name, so it must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Trades, Rules,
    testing::Values(TradeCase{"BuyCostEqualToMoney", Trade::Buy, 5, 1000, 10, 0, 100, 0, 100},
                    TradeCase{"BuyOneMoreThanAffordable", Trade::Buy, 5, 1000, 10, 0, 101, 1000, 0},
                    TradeCase{"BuyZero", Trade::Buy, 2, 1000, 30, 7, 0, 1000, 7},
                    TradeCase{"BuyNegative", Trade::Buy, 1, 1000, 100, 0, -3, 1000, 0},
                    TradeCase{"BuyNegativeWithCargo", Trade::Buy, 1, 1000, 100, 10, -3, 1000, 10},
                    TradeCase{"BuyCostWouldWrapToFour", Trade::Buy, 5, 1000, 10, 0, WrapQuantity, 1000, 0},
                    TradeCase{"BuyMaximumQuantity", Trade::Buy, 4, 1000, 449, 0, Max, 1000, 0},
                    TradeCase{"BuyCargoUpToTheLimit", Trade::Buy, 2, 1000, 5, Max - 5, 5, 975, Max},
                    TradeCase{"BuyCargoPastTheLimit", Trade::Buy, 2, 1000, 5, Max - 5, 6, 1000, Max - 5},
                    TradeCase{"BuyWithAllTheMoney", Trade::Buy, 3, Max, 1, 0, Max, 0, Max},
                    TradeCase{"SellAllHeld", Trade::Sell, 3, 1000, 50, 12, 12, 1600, 0},
                    TradeCase{"SellOneMoreThanHeld", Trade::Sell, 3, 1000, 50, 12, 13, 1000, 12},
                    TradeCase{"SellZero", Trade::Sell, 3, 1000, 50, 12, 0, 1000, 12},
                    TradeCase{"SellZeroFromEmptyHold", Trade::Sell, 1, 1000, 100, 0, 0, 1000, 0},
                    TradeCase{"SellNegative", Trade::Sell, 1, 1000, 100, 0, -3, 1000, 0},
                    TradeCase{"SellNegativeWithLittleMoney", Trade::Sell, 1, 100, 100, 0, -3, 100, 0},
                    TradeCase{"SellUpToTheMoneyLimit", Trade::Sell, 1, Max - 100, 100, 1, 1, Max, 0},
                    TradeCase{"SellPastTheMoneyLimit", Trade::Sell, 1, Max - 99, 100, 1, 1, Max - 99, 1},
                    TradeCase{"SellHugeHoldAtOnce", Trade::Sell, 4, 0, 449, Max, Max, 0, Max},
                    TradeCase{"BuyGoodZeroIgnored", Trade::Buy, 0, 1000, 100, 0, 1, 1000, 0},
                    TradeCase{"BuySeparatorIgnored", Trade::Buy, 6, 1000, 100, 0, 1, 1000, 0},
                    TradeCase{"SellMoneyLineIgnored", Trade::Sell, 7, 1000, 100, 5, 1, 1000, 5},
                    TradeCase{"SellGoodMinIgnored", Trade::Sell, Min, 1000, 100, 5, 1, 1000, 5},
                    TradeCase{"BuyGoodMaxIgnored", Trade::Buy, Max, 1000, 100, 0, 1, 1000, 0}),
    [](const testing::TestParamInfo<TradeCase>& info) { return std::string{info.param.what}; });

struct AffordableCase {
  std::int32_t money, price, expected;
};

// C++ division cuts towards zero, so a negative inexact quotient needs one less: -7 / 2 gives -3
// in C++ but -4 is expected, while -6 / 2 is exact and stays -3. Min / -1 would be 2^31, one past
// the range, and is expected as Max. A price of 0 gives 0 instead of a division by zero.
TEST(Game, AffordableQuantityRoundsTowardsMinusInfinity) {
  const AffordableCase cases[] = {
      {1000, 30, 33},       {0, 30, 0},      {-7, 2, -4},   {7, 2, 3},
      {-6, 2, -3},          {1000, 10, 100}, {999, 10, 99}, {Max, 5, 429496729},
      {Min, 5, -429496730}, {Min, 1, Min},   {Max, 1, Max}, {-1, Max, -1},
      {Min, Max, -2},       {Min, -1, Max},  {5, 0, 0},
  };
  for (const auto& c : cases) {
    Game game;
    game.Money = c.money;
    game.Prices[2] = c.price;
    EXPECT_EQ(game.AffordableQuantity(2), c.expected) << c.money << " / " << c.price;
  }
}

// Covers both neighbours of the valid range 1 to 5 and the extremes of the index type. The queries
// must answer with 0 or an empty text, without reading past the arrays.
TEST(Game, SomethingThatIsNoGoodHasNoLineAndNoQuantity) {
  const Game game;
  for (const GoodIndex notAGood : {0, 6, 7, -1, Min, Max}) {
    EXPECT_EQ(game.AffordableQuantity(notAGood), 0);
    EXPECT_EQ(game.MarketLine(notAGood), "");
    EXPECT_EQ(game.CargoLine(notAGood), "");
  }
}

}  // namespace
}  // namespace mercavela
