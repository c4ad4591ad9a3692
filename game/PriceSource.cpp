#include "PriceSource.h"

namespace mercavela {

std::int32_t PriceSource::RandomBelow(std::int32_t n) {
  const auto x = static_cast<std::int64_t>(engine_());
  if (n == 0) {
    return 0;
  }
  // Both products fit into 63 bits; >> on a negative value rounds towards
  // minus infinity, which is what the negative case asks for.
  const std::int64_t factor = n > 0 ? n : static_cast<std::int64_t>(n) + 1;
  return static_cast<std::int32_t>((factor * x) >> 32);
}

PriceSource& PriceSource::Process() {
  static PriceSource source;
  return source;
}

}  // namespace mercavela
