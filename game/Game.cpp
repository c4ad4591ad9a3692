// The trading rules, the price draws and every text the player sees or hears of the game's state.
#include "Game.h"

#include <charconv>
#include <limits>

namespace mercavela {
namespace {

constexpr std::int64_t Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();

constexpr bool FitsInt32(std::int64_t value) { return value >= Int32Min && value <= Int32Max; }

// Applies a trade computed exactly in 64 bits (every 32-bit product and sum
// fits there), or refuses it when either result leaves the 32-bit range.
void Settle(std::int32_t& money, std::int32_t& cargo, std::int64_t newMoney, std::int64_t newCargo) {
  if (FitsInt32(newMoney) && FitsInt32(newCargo)) {
    money = static_cast<std::int32_t>(newMoney);
    cargo = static_cast<std::int32_t>(newCargo);
  }
}

std::string NamedAmount(const std::string& name, std::int32_t amount) {
  return name + "  " + ToDecimal(amount);
}

}  // namespace

std::string ToDecimal(std::int32_t value) {
  std::array<char, 16> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), result.ptr};
}

void Game::ResetGame() {
  Money = 1000;
  GoodsNames = {"Pfeffer", "Muskat", "Nelken", "Vanille", "Zimt"};
  Prices = {100, 30, 50, 20, 10};
  MinPrices = {50, 5, 20, 100, 60};
  MaxPrices = {150, 35, 170, 450, 300};
  Cargo = {0, 0, 0, 0, 0};
  CurrentPort = PortNames.front();
}

void Game::BuyGoods(GoodIndex good, std::int32_t quantity) {
  if (!IsGood(good) || quantity < 0) {
    return;
  }
  const std::int64_t cost = std::int64_t{Prices[good]} * quantity;
  if (cost > Money) {
    return;
  }
  Settle(Money, Cargo[good], std::int64_t{Money} - cost, std::int64_t{Cargo[good]} + quantity);
}

void Game::SellGoods(GoodIndex good, std::int32_t quantity) {
  if (!IsGood(good) || quantity < 0 || Cargo[good] < quantity) {
    return;
  }
  const std::int64_t proceeds = std::int64_t{Prices[good]} * quantity;
  Settle(Money, Cargo[good], std::int64_t{Money} + proceeds, std::int64_t{Cargo[good]} - quantity);
}

void Game::DrawPrices(PriceSource& source) {
  for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
    // The ranges are fixed and narrow; a width outside 32 bits cannot occur,
    // but must not wrap if it ever did. A draw lies between the two bounds,
    // so the new price always fits.
    const std::int64_t width = std::int64_t{MaxPrices[good]} - MinPrices[good];
    const auto draw = source.RandomBelow(FitsInt32(width) ? static_cast<std::int32_t>(width) : 0);
    Prices[good] = static_cast<std::int32_t>(std::int64_t{MinPrices[good]} + draw);
  }
}

void Game::SailTo(std::string_view port, PriceSource& source) {
  CurrentPort = port;
  DrawPrices(source);
}

std::int32_t Game::AffordableQuantity(GoodIndex good) const {
  if (!IsGood(good) || Prices[good] == 0) {
    return 0;
  }
  // Exact integer division rounded towards minus infinity; the same result as
  // flooring the quotient in double precision, which is exact for 32 bits.
  const std::int64_t money = Money;
  const std::int64_t price = Prices[good];
  std::int64_t quotient = money / price;
  if (money % price != 0 && ((money < 0) != (price < 0))) {
    --quotient;
  }
  // Only Int32Min / -1 leaves the range; no price is ever negative.
  return FitsInt32(quotient) ? static_cast<std::int32_t>(quotient) : static_cast<std::int32_t>(Int32Max);
}

std::string Game::MarketLine(GoodIndex good) const {
  return IsGood(good) ? NamedAmount(GoodsNames[good], Prices[good]) : std::string{};
}

std::string Game::CargoLine(GoodIndex good) const {
  return IsGood(good) ? NamedAmount(GoodsNames[good], Cargo[good]) : std::string{};
}

std::string Game::SeparatorLine() { return "----------"; }

std::string Game::MoneyLine() const { return "Geld: " + ToDecimal(Money); }

std::string Game::SpokenMarketLine(GoodIndex good) const {
  return IsGood(good) ? GoodsNames[good] + ", Preis " + ToDecimal(Prices[good]) : std::string{};
}

std::string Game::SpokenCargoLine(GoodIndex good) const {
  if (!IsGood(good)) {
    return {};
  }
  const std::int32_t units = Cargo[good];
  return GoodsNames[good] + ", " + ToDecimal(units) + (units == 1 ? " Einheit" : " Einheiten");
}

std::string Game::SpokenSeparatorLine() { return "Trennlinie"; }

std::string Game::SpokenMoneyLine() const { return "Geld " + ToDecimal(Money); }

std::string Game::TradeReport(GoodIndex good) const {
  return IsGood(good) ? SpokenCargoLine(good) + ", " + SpokenMoneyLine() : SpokenMoneyLine();
}

std::string Game::SailingReport() const {
  std::string report = CurrentPort.empty() ? std::string{"kein Zielhafen"} : CurrentPort;
  report += ". Preise: ";
  for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
    if (good != FirstGood) {
      report += ", ";
    }
    report += GoodsNames[good] + ' ' + ToDecimal(Prices[good]);
  }
  return report;
}

std::string Game::QuantityReport(std::int32_t quantity) { return "Menge " + ToDecimal(quantity); }

std::string Game::NoSelectionReport() { return "keine Auswahl"; }

}  // namespace mercavela
