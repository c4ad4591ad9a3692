// The game: prices, hold and money, the rules that change them, and the texts shown and spoken of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "PriceSource.h"

namespace mercavela {

// The number of a good, 1 to 5: Pfeffer, Muskat, Nelken, Vanille, Zimt.
using GoodIndex = int;

inline constexpr GoodIndex FirstGood = 1;
inline constexpr GoodIndex LastGood = 5;

constexpr bool IsGood(GoodIndex good) { return good >= FirstGood && good <= LastGood; }

// A table with one entry per good, indexed by GoodIndex (1 to 5).
template <typename T>
class PerGood {
 public:
  constexpr PerGood() = default;
  constexpr PerGood(T pfeffer, T muskat, T nelken, T vanille, T zimt)
      : values_{pfeffer, muskat, nelken, vanille, zimt} {}

  // Callers pass a good 1 to 5; the public rules check that before indexing.
  constexpr T& operator[](GoodIndex good) { return values_[static_cast<std::size_t>(good - FirstGood)]; }
  constexpr const T& operator[](GoodIndex good) const {
    return values_[static_cast<std::size_t>(good - FirstGood)];
  }

  friend constexpr bool operator==(const PerGood&, const PerGood&) = default;

 private:
  std::array<T, LastGood - FirstGood + 1> values_{};
};

// The names of the ports, in the order the port list shows them.
inline constexpr std::array<std::string_view, 5> PortNames{"Alexandria", "Tunesien", "Venedig", "Rom",
                                                           "Barcelona"};

// The whole state of one game, and the rules that change it or turn it into
// the texts the player sees and hears of it: the entries of the market and
// cargo lists as shown and as spoken, the current port, and the reports after
// a trade, a sailing and a suggested quantity. All amounts are 32-bit signed.
//
// A trade is computed exactly and refused, silently and without any change,
// when it is not covered, when its quantity is negative, or when it would carry
// Money or a Cargo entry outside the 32-bit range. So Money and Cargo never
// drop below 0 and never wrap.
struct Game {
  std::int32_t Money = 0;
  PerGood<std::string> GoodsNames;
  PerGood<std::int32_t> Prices;
  PerGood<std::int32_t> MinPrices;  // inclusive
  PerGood<std::int32_t> MaxPrices;  // exclusive: a draw never reaches it
  PerGood<std::int32_t> Cargo;
  // The port shown as the ship's: the first of PortNames in a new game, then
  // the port of the last sailing, "" after a sailing with no port chosen.
  std::string CurrentPort;

  // A fresh game starts with the starting values.
  Game() { ResetGame(); }

  void ResetGame();

  // Buys quantity units of good at its current price if Money covers the cost.
  // A good outside 1 to 5 is ignored.
  void BuyGoods(GoodIndex good, std::int32_t quantity);

  // Sells quantity units of good at its current price if the hold has them.
  // A good outside 1 to 5 is ignored.
  void SellGoods(GoodIndex good, std::int32_t quantity);

  // Draws a new price for every good, in goods order, one draw each.
  void DrawPrices(PriceSource& source);

  // Sails to port ("" when none was chosen): it becomes CurrentPort, and
  // DrawPrices gives every good a new price. No price depends on the port.
  void SailTo(std::string_view port, PriceSource& source);

  // How many whole units of good Money pays for: Money / price rounded
  // towards minus infinity. 0 for a good outside 1 to 5.
  std::int32_t AffordableQuantity(GoodIndex good) const;

  // The texts of the list entries: "<name>  <price>", "<name>  <cargo>",
  // ten hyphens, and "Geld: <money>". A good outside 1 to 5 gives "".
  std::string MarketLine(GoodIndex good) const;
  std::string CargoLine(GoodIndex good) const;
  static std::string SeparatorLine();
  std::string MoneyLine() const;

  // The same entries as a screen reader speaks them: "<name>, Preis <price>",
  // "<name>, <cargo> Einheiten" ("Einheit" for exactly one), "Trennlinie" and
  // "Geld <money>". A good outside 1 to 5 gives "".
  std::string SpokenMarketLine(GoodIndex good) const;
  std::string SpokenCargoLine(GoodIndex good) const;
  static std::string SpokenSeparatorLine();
  std::string SpokenMoneyLine() const;

  // What a screen reader hears after a trade on good, taken or refused: the
  // good's spoken cargo line, ", " and the spoken money line; for a good
  // outside 1 to 5 the spoken money line alone. Numbers that stay the same
  // are the sign of a refused trade, as they are on the screen.
  std::string TradeReport(GoodIndex good) const;

  // What a screen reader hears after a sailing: CurrentPort, or
  // "kein Zielhafen" when it is empty, then ". Preise: " and
  // "<name> <price>" of every good in goods order, joined by ", ".
  std::string SailingReport() const;

  // What a screen reader hears when quantity is suggested: "Menge <quantity>".
  static std::string QuantityReport(std::int32_t quantity);

  // What a screen reader hears on entering a list with no entry selected:
  // "keine Auswahl".
  static std::string NoSelectionReport();
};

// Plain decimal: a "-" for negative values, no grouping, no padding.
std::string ToDecimal(std::int32_t value);

}  // namespace mercavela
