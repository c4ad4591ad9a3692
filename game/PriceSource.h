// Where the prices come from: the game's one seeded random generator.
#pragma once

#include <cstdint>
#include <random>

namespace mercavela {

// The pseudo-random source behind every price draw. It is a standard MT19937
// seeded with 0 and never reseeded, so the same number of sailings always
// yields the same prices, whatever the player does in between. The running
// game has exactly one, owned by RunningGame.
class PriceSource {
 public:
  PriceSource() = default;

  // Takes exactly one output x of the generator, whatever n is, and scales it
  // by the upper 32 bits of n * x: for n >= 1 a value from 0 to n - 1, 0 for
  // n = 0, and (n + 1) * x / 2^32 rounded down (n + 1 to 0) for negative n.
  std::int32_t RandomBelow(std::int32_t n) {
    const std::uint64_t x = engine_();
    if (n > 0) {
      return static_cast<std::int32_t>((static_cast<std::uint64_t>(n) * x) >> 32);
    }
    if (n == 0) {
      return 0;
    }
    // (n + 1) * x fits into 63 bits; >> on a negative value rounds towards
    // minus infinity, as the negative case asks.
    return static_cast<std::int32_t>(((std::int64_t{n} + 1) * static_cast<std::int64_t>(x)) >> 32);
  }

 private:
  std::mt19937 engine_{0U};
};

}  // namespace mercavela
