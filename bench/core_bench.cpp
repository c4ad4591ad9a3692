// The core rules against the plain library calls they are built on.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <random>
#include <string_view>

#include "Game.h"
#include "ParseQuantity.h"
#include "PriceSource.h"

namespace {

// One sailing's price draw on a game.
void BM_DrawPrices(benchmark::State& state) {
  mercavela::Game game;
  mercavela::PriceSource source;
  for (auto _ : state) {
    game.DrawPrices(source);
    benchmark::DoNotOptimize(game.Prices);
  }
}
BENCHMARK(BM_DrawPrices);

// The same five draws written out by hand: one MT19937 output per good,
// scaled by the upper 32 bits of width * x and added to the minimum.
void BM_RawDraws(benchmark::State& state) {
  std::mt19937 engine{0U};
  constexpr std::array<std::int64_t, 5> Min{50, 5, 20, 100, 60};
  constexpr std::array<std::int64_t, 5> Width{100, 30, 150, 350, 240};
  std::array<std::int32_t, 5> prices{};
  for (auto _ : state) {
    for (std::size_t i = 0; i < prices.size(); ++i) {
      const auto x = static_cast<std::int64_t>(engine());
      prices[i] = static_cast<std::int32_t>(Min[i] + ((Width[i] * x) >> 32));
    }
    benchmark::DoNotOptimize(prices);
  }
}
BENCHMARK(BM_RawDraws);

// Decimal quantity texts of the kinds a player types or the lists suggest.
constexpr std::array<std::string_view, 8> DecimalTexts{"0",      "7",          "42",          "1000",
                                                       "123456", "2147483647", "-2147483648", "-15"};

void BM_ParseQuantity(benchmark::State& state) {
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string_view text = DecimalTexts[next];
    next = (next + 1) % DecimalTexts.size();
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(mercavela::ParseQuantity(text));
  }
}
BENCHMARK(BM_ParseQuantity);

void BM_FromChars(benchmark::State& state) {
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string_view text = DecimalTexts[next];
    next = (next + 1) % DecimalTexts.size();
    benchmark::DoNotOptimize(text.data());
    std::int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{}) {
      state.SkipWithError("from_chars refused a decimal text");
    }
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_FromChars);

}  // namespace
