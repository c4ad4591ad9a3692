// The price draws: the known prices of a fresh game, and the source's scaling.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <string_view>

#include "Game.h"
#include "PriceSource.h"

namespace mercavela {
namespace {

using Prices5 = std::array<std::int32_t, 5>;

Prices5 PricesOf(const Game& game) {
  Prices5 prices{};
  for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
    prices[static_cast<std::size_t>(good - 1)] = game.Prices[good];
  }
  return prices;
}

TEST(PriceSource, SailingsOfAFreshProcessGiveTheKnownPrices) {
  const std::array<std::pair<int, Prices5>, 6> expected{{
      {1, {104, 22, 127, 395, 204}},
      {2, {135, 21, 147, 248, 209}},
      {3, {114, 16, 85, 204, 274}},
      {4, {55, 33, 60, 234, 174}},
      {5, {129, 29, 99, 267, 196}},
      {10, {102, 28, 121, 141, 232}},
  }};
  PriceSource source;
  Game game;
  int sailings = 0;
  for (const auto& [sailing, prices] : expected) {
    while (sailings < sailing) {
      game.DrawPrices(source);
      ++sailings;
    }
    EXPECT_EQ(PricesOf(game), prices) << "after sailing " << sailing;
  }
}

// Whichever port the ship sails to, or none, it becomes the current port and
// no price depends on it.
TEST(PriceSource, OnlyTheNumberOfSailingsDecidesThePrices) {
  const std::array<std::string_view, 6> ports{"", "Alexandria", "Tunesien", "Venedig", "Rom", "Barcelona"};
  PriceSource quiet;
  Game reference;
  PriceSource busy;
  Game played;
  for (int sailing = 1; sailing <= 50; ++sailing) {
    // Trades, refused trades and a fresh game in between draw nothing.
    played.BuyGoods(sailing % 5 + 1, sailing);
    played.SellGoods(sailing % 3 + 1, 1);
    played.BuyGoods(0, 1);
    if (sailing == 25) {
      played.ResetGame();
    }
    const std::string_view port = ports[static_cast<std::size_t>(sailing) % ports.size()];
    reference.DrawPrices(quiet);
    played.SailTo(port, busy);
    ASSERT_EQ(PricesOf(played), PricesOf(reference)) << "sailing " << sailing;
    ASSERT_EQ(played.CurrentPort, port) << "sailing " << sailing;
  }
}

TEST(PriceSource, EveryDrawnPriceStaysInsideItsRange) {
  PriceSource source;
  Game game;
  Prices5 lowest{};
  Prices5 highest{};
  lowest.fill(std::numeric_limits<std::int32_t>::max());
  for (int sailing = 0; sailing < 20000; ++sailing) {
    game.DrawPrices(source);
    for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
      const auto price = game.Prices[good];
      ASSERT_GE(price, game.MinPrices[good]);
      ASSERT_LT(price, game.MaxPrices[good]) << "a price equal to the bound must never be drawn";
      auto& low = lowest[static_cast<std::size_t>(good - 1)];
      auto& high = highest[static_cast<std::size_t>(good - 1)];
      low = std::min(low, price);
      high = std::max(high, price);
    }
  }
  // Over this many draws every range is used up to both of its ends.
  EXPECT_EQ(lowest, (Prices5{50, 5, 20, 100, 60}));
  EXPECT_EQ(highest, (Prices5{149, 34, 169, 449, 299}));
}

TEST(PriceSource, RandomBelowScalesOneOutputByTheUpperBitsOfTheProduct) {
  // The same outputs, taken straight from the standard generator.
  std::mt19937 raw{0U};
  PriceSource source;
  const std::array<std::int32_t, 8> widths{
      100, 1, 0, -1, -10, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
      30};
  for (const auto n : widths) {
    const std::int64_t x = raw();
    const std::int64_t factor = n > 0 ? n : std::int64_t{n} + 1;
    // Floor division by 2^32, spelled out without shifts.
    std::int64_t expected = factor * x / 4294967296LL;
    if (factor * x < 0 && (factor * x) % 4294967296LL != 0) {
      --expected;
    }
    if (n == 0) {
      expected = 0;
    }
    EXPECT_EQ(source.RandomBelow(n), expected) << "n = " << n;
  }
}

TEST(PriceSource, NegativeWidthsStayBetweenNPlusOneAndZero) {
  for (const std::int32_t n : {-10, std::numeric_limits<std::int32_t>::min()}) {
    PriceSource source;
    for (int i = 0; i < 1000; ++i) {
      const auto value = source.RandomBelow(n);
      ASSERT_GE(value, std::int64_t{n} + 1) << "n = " << n;
      ASSERT_LE(value, 0) << "n = " << n;
    }
  }
}

}  // namespace
}  // namespace mercavela
