// A long random session played through real Qt events on the real window: list
// clicks and keys, quantity typing, trades and sailings. After every action the
// window, the game and an independent model of the rules must agree, and no
// action may create or destroy worth except sailing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <array>
#include <cstdint>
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
#include "PriceSource.h"
#include "TForm1.h"

// Shows quantity texts and list entries readably in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace mercavela {
namespace {

constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();

constexpr std::uint32_t DefaultSeed = 20240611U;
constexpr long DefaultActions = 100'000;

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

// A quantity text for the box, with the value the rules give it, worked out
// here from the way the text was made and not by the program's parser.
struct QuantityText {
  QString text;
  std::optional<std::int32_t> value;
};

// The player's view of the rules, kept apart from Game.
struct Model {
  std::int64_t money = 1000;
  std::array<std::int64_t, 5> cargo{};
  std::array<std::int64_t, 5> prices{100, 30, 50, 20, 10};

  std::int64_t Worth() const {
    std::int64_t worth = money;
    for (std::size_t i = 0; i < cargo.size(); ++i) {
      worth += cargo[i] * prices[i];
    }
    return worth;
  }

  void Buy(int row, std::int64_t quantity) {
    if (row < 0 || row > 4 || quantity < 0) {
      return;
    }
    const auto i = static_cast<std::size_t>(row);
    const std::int64_t cost = prices[i] * quantity;
    if (cost <= money && cargo[i] + quantity <= Int32Max) {
      money -= cost;
      cargo[i] += quantity;
    }
  }

  void Sell(int row, std::int64_t quantity) {
    if (row < 0 || row > 4 || quantity < 0) {
      return;
    }
    const auto i = static_cast<std::size_t>(row);
    const std::int64_t proceeds = prices[i] * quantity;
    if (quantity <= cargo[i] && money + proceeds <= Int32Max) {
      money += proceeds;
      cargo[i] -= quantity;
    }
  }
};

const std::array<QString, 5> Names{QStringLiteral("Pfeffer"), QStringLiteral("Muskat"),
                                   QStringLiteral("Nelken"), QStringLiteral("Vanille"),
                                   QStringLiteral("Zimt")};
constexpr std::array<std::int64_t, 5> MinPrices{50, 5, 20, 100, 60};
constexpr std::array<std::int64_t, 5> MaxPrices{150, 35, 170, 450, 300};

int SelectedRow(const QListWidget* list) {
  const auto selected = list->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

class QuantityTexts {
 public:
  explicit QuantityTexts(std::mt19937& random) : random_(random) {}

  QuantityText Next() {
    const int kind = Below(100);
    if (kind < 30) {
      return Decimal(Below(60));
    }
    if (kind < 45) {
      return Decimal(Below(2500));
    }
    if (kind < 50) {
      return WholeRange();
    }
    if (kind < 55) {
      return Padded();
    }
    if (kind < 63) {
      return Prefixed();
    }
    if (kind < 68) {
      return Known();
    }
    if (kind < 99) {
      return Refused();
    }
    return Long();
  }

 private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  static QuantityText Decimal(std::int64_t value) {
    return {QString::number(value), static_cast<std::int32_t>(value)};
  }

  // Any 32-bit value, with an optional "+" before a non-negative one.
  QuantityText WholeRange() {
    const auto value = static_cast<std::int32_t>(random_());
    const QString sign = (value >= 0 && Below(2) == 0) ? QStringLiteral("+") : QString{};
    return {sign + QString::number(value), value};
  }

  // Spaces in front are allowed, and so are leading zeros.
  QuantityText Padded() {
    const std::int64_t value = Below(500);
    return {
        QString(Below(4), QLatin1Char(' ')) + QString(Below(4), QLatin1Char('0')) + QString::number(value),
        static_cast<std::int32_t>(value)};
  }

  // Hex, octal or binary: any 32-bit pattern read as signed, "-" negates it
  // modulo 2^32.
  QuantityText Prefixed() {
    static const std::array<QString, 7> Prefixes{
        QStringLiteral("$"),  QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("0x"),
        QStringLiteral("0X"), QStringLiteral("&"), QStringLiteral("%")};
    const QString& prefix = Prefixes[static_cast<std::size_t>(Below(7))];
    const int base = prefix == QLatin1String("&") ? 8 : prefix == QLatin1String("%") ? 2 : 16;
    // Mostly small patterns so that some of them trade.
    const std::uint32_t pattern = Below(3) == 0 ? random_() : static_cast<std::uint32_t>(Below(64));
    const bool negative = Below(4) == 0;
    QString digits = QString::number(pattern, base);
    if (Below(2) == 0) {
      digits = digits.toUpper();
    }
    const std::uint32_t signedPattern = negative ? 0U - pattern : pattern;
    return {(negative ? QStringLiteral("-") : QString{}) + prefix + digits,
            static_cast<std::int32_t>(signedPattern)};
  }

  QuantityText Known() {
    static const std::array<QuantityText, 12> Table{{
        {QStringLiteral("$ff"), 255},
        {QStringLiteral("-0x10"), -16},
        {QStringLiteral("%101"), 5},
        {QStringLiteral("&17"), 15},
        {QStringLiteral("2147483647"), 2147483647},
        {QStringLiteral("-2147483648"), std::numeric_limits<std::int32_t>::min()},
        {QStringLiteral("$FFFFFFFF"), -1},
        {QStringLiteral("-$80000000"), std::numeric_limits<std::int32_t>::min()},
        {QStringLiteral("+0"), 0},
        {QStringLiteral("-0"), 0},
        {QStringLiteral("  7"), 7},
        {QStringLiteral("0x7fffffff"), 2147483647},
    }};
    return Table[static_cast<std::size_t>(Below(static_cast<int>(Table.size())))];
  }

  QuantityText Refused() {
    static const std::array<QString, 34> Table{
        QString{},
        QStringLiteral(" "),
        QStringLiteral("   "),
        QStringLiteral("12 "),
        QStringLiteral("1 2"),
        QStringLiteral("- 5"),
        QStringLiteral("--1"),
        QStringLiteral("+-1"),
        QStringLiteral("2147483648"),
        QStringLiteral("-2147483649"),
        QStringLiteral("99999999999999999999999999999"),
        QStringLiteral("$100000000"),
        QStringLiteral("%2"),
        QStringLiteral("&8"),
        QStringLiteral("$"),
        QStringLiteral("0x"),
        QStringLiteral("$0x10"),
        QStringLiteral("0b101"),
        QStringLiteral("1e3"),
        QStringLiteral("1.5"),
        QStringLiteral("1,5"),
        QStringLiteral("1_000"),
        QStringLiteral("abc"),
        QStringLiteral("$fg"),
        QString::fromUtf8("\xEF\xBC\x91\xEF\xBC\x92"),  // fullwidth digits 1 2
        QString::fromUtf8("\xD9\xA3"),                  // Arabic-Indic digit 3
        QString::fromUtf8("\xE2\x88\x92"
                          "5"),  // minus sign, 5
        QString::fromUtf8("\xC2\xA0"
                          "12"),          // no-break space, 12
        QString::fromUtf8("12\xC3\xA4"),  // 12 and a-umlaut
        QString::fromUtf8("\xC3\x9F"),    // sharp s
        QString::fromUtf8("\xE2\x82\xAC"
                          "5"),              // euro sign, 5
        QString::fromUtf8("5\xE2\x80\x8B"),  // 5, zero-width space
        QStringLiteral("Geld: 1000"),
        QStringLiteral("Pfeffer  100"),
    };
    return {Table[static_cast<std::size_t>(Below(static_cast<int>(Table.size())))], std::nullopt};
  }

  // At and just past the longest text that is read at all: 255 bytes.
  QuantityText Long() {
    switch (Below(3)) {
      case 0:
        return {QString(254, QLatin1Char('0')) + QLatin1Char('7'), 7};
      case 1:
        return {QString(255, QLatin1Char('0')) + QLatin1Char('7'), std::nullopt};
      default:
        // 127 two-byte characters and a digit: 255 bytes, but not a number.
        return {QString(127, QChar(0xE4)) + QLatin1Char('1'), std::nullopt};
    }
  }

  std::mt19937& random_;
};

class LongPlay : public ::testing::Test {
 protected:
  LongPlay() : window_(game_, prices_, [this](std::exception_ptr failure) { failures_.push_back(failure); }) {
    market_ = Child<QListWidget>("ListBox1");
    hold_ = Child<QListWidget>("ListBox2");
    ports_ = Child<QListWidget>("ListBox3");
    quantity_ = Child<QLineEdit>("Edit1");
    buy_ = Child<QPushButton>("Button1");
    sell_ = Child<QPushButton>("Button2");
    sail_ = Child<QPushButton>("Button3");
    port_ = Child<QLabel>("Label2");
  }

  template <typename T>
  T* Child(const char* name) {
    auto* child = window_.findChild<T*>(QLatin1String(name));
    if (child == nullptr) {
      ADD_FAILURE() << "the window has no " << name;
    }
    return child;
  }

  // Clicks a visible entry of list, or the free space below its last entry,
  // and returns the row selected when the button goes up: the window answers
  // the release before the list does.
  int ClickList(QListWidget* list, std::mt19937& random) {
    const QRect visible = list->viewport()->rect();
    std::vector<QPoint> targets;
    for (int row = 0; row < list->count(); ++row) {
      const QRect rect = list->visualItemRect(list->item(row));
      if (visible.contains(rect.center())) {
        targets.push_back(rect.center());
      }
    }
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    if (last.bottom() + 3 < visible.bottom()) {
      targets.emplace_back(visible.center().x(), (last.bottom() + visible.bottom()) / 2);
    }
    const auto pick = std::uniform_int_distribution<std::size_t>(0, targets.size() - 1)(random);
    return ClickAt(list, targets[pick]);
  }

  // Clicks the entry of a good (row 0 to 4), scrolling to it first if needed.
  int ClickGood(QListWidget* list, std::mt19937& random) {
    QListWidgetItem* item = list->item(std::uniform_int_distribution<int>(0, 4)(random));
    if (!list->viewport()->rect().contains(list->visualItemRect(item).center())) {
      list->scrollToItem(item);
    }
    return ClickAt(list, list->visualItemRect(item).center());
  }

  static int ClickAt(QListWidget* list, QPoint point) {
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    const int rowAtRelease = SelectedRow(list);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    return rowAtRelease;
  }

  void PressKey(QListWidget* list, std::mt19937& random) {
    static constexpr std::array<Qt::Key, 6> Keys{Qt::Key_Up,  Qt::Key_Down,   Qt::Key_Home,
                                                 Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Keys[std::uniform_int_distribution<std::size_t>(0, Keys.size() - 1)(random)]);
  }

  // Selects everything in the box and types text over it, one key at a time.
  void Type(const QString& text) {
    quantity_->setFocus(Qt::TabFocusReason);
    QTest::keyClick(quantity_, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
      QTest::keyClick(quantity_, Qt::Key_Backspace);
      return;
    }
    for (const QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(quantity_, c.toLatin1());
      } else {
        // As a keyboard layout delivers it: the key code of the upper-case
        // character, the character itself as text.
        QTest::sendKeyEvent(QTest::Click, quantity_, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
      }
    }
  }

  // What the box shows after the window answered a click on, or a move to,
  // row of list: the units Money buys of a market good, the units held of a
  // good in the hold; anything else leaves the box alone.
  void Suggest(const QListWidget* list, int row, const Model& model, QString& boxText,
               std::optional<std::int32_t>& boxValue) const {
    if (row < 0 || row > 4 || list == ports_) {
      return;
    }
    const auto i = static_cast<std::size_t>(row);
    boxValue = static_cast<std::int32_t>(list == market_ ? model.money / model.prices[i] : model.cargo[i]);
    boxText = QString::number(*boxValue);
  }

  // The texts of both lists, the box and the port label against the model.
  void ExpectShown(const Model& model) const {
    ASSERT_EQ(market_->count(), 5);
    ASSERT_EQ(hold_->count(), 7);
    for (int row = 0; row < 5; ++row) {
      const auto i = static_cast<std::size_t>(row);
      ASSERT_EQ(market_->item(row)->text(),
                Names[i] + QStringLiteral("  ") + QString::number(model.prices[i]))
          << "market row " << row;
      ASSERT_EQ(hold_->item(row)->text(), Names[i] + QStringLiteral("  ") + QString::number(model.cargo[i]))
          << "hold row " << row;
    }
    ASSERT_EQ(hold_->item(5)->text(), QStringLiteral("----------"));
    ASSERT_EQ(hold_->item(6)->text(), QStringLiteral("Geld: ") + QString::number(model.money));
  }

  void ExpectGame(const Model& model) const {
    ASSERT_GE(game_.Money, 0);
    ASSERT_EQ(game_.Money, model.money);
    for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
      const auto i = static_cast<std::size_t>(good - FirstGood);
      ASSERT_GE(game_.Cargo[good], 0) << "good " << good;
      ASSERT_EQ(game_.Cargo[good], model.cargo[i]) << "good " << good;
      ASSERT_EQ(game_.Prices[good], model.prices[i]) << "good " << good;
    }
  }

  static std::int64_t WorthOf(const Game& game) {
    std::int64_t worth = game.Money;
    for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
      worth += std::int64_t{game.Cargo[good]} * game.Prices[good];
    }
    return worth;
  }

  Game game_;
  PriceSource prices_;
  std::vector<std::exception_ptr> failures_;
  TForm1 window_;
  QListWidget* market_ = nullptr;
  QListWidget* hold_ = nullptr;
  QListWidget* ports_ = nullptr;
  QLineEdit* quantity_ = nullptr;
  QPushButton* buy_ = nullptr;
  QPushButton* sell_ = nullptr;
  QPushButton* sail_ = nullptr;
  QLabel* port_ = nullptr;
};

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

TEST_F(LongPlay, RandomSessionKeepsWindowGameAndWorthConsistent) {
  const auto seed = static_cast<std::uint32_t>(EnvNumber("MERCAVELA_LONG_PLAY_SEED", DefaultSeed));
  const long long actions = EnvNumber("MERCAVELA_LONG_PLAY_ACTIONS", DefaultActions);
  std::printf("long play: seed %u (MERCAVELA_LONG_PLAY_SEED), %lld actions (MERCAVELA_LONG_PLAY_ACTIONS)\n",
              seed, actions);
  std::fflush(stdout);
  RecordProperty("seed", std::to_string(seed));

  std::mt19937 random(seed);
  QuantityTexts texts(random);
  window_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));

  Model model;
  // The box starts with "0", a valid quantity.
  QString boxText = QStringLiteral("0");
  std::optional<std::int32_t> boxValue = 0;
  QString portText = port_->text();
  long long sailings = 0;
  long long trades = 0;
  long long settled = 0;
  long long refusals = 0;
  ASSERT_NO_FATAL_FAILURE(ExpectShown(model));
  ASSERT_NO_FATAL_FAILURE(ExpectGame(model));

  for (long long action = 0; action < actions; ++action) {
    SCOPED_TRACE("action " + std::to_string(action) + " of seed " + std::to_string(seed));
    const std::int64_t worthBefore = WorthOf(game_);
    const std::size_t failuresBefore = failures_.size();
    std::optional<QString> refusedText;
    bool sailed = false;

    const int choice = std::uniform_int_distribution<int>(0, 99)(random);
    if (choice < 30) {
      // A mouse click in one of the lists.
      const int which = std::uniform_int_distribution<int>(0, 4)(random);
      QListWidget* list = which < 2 ? market_ : which < 4 ? hold_ : ports_;
      const int rowAtRelease = ClickList(list, random);
      Suggest(list, rowAtRelease, model, boxText, boxValue);
      const int row = SelectedRow(list);
      if (row != rowAtRelease) {
        Suggest(list, row, model, boxText, boxValue);
      }
    } else if (choice < 45) {
      // A navigation key in a focused list; only a changed selection counts.
      const int which = std::uniform_int_distribution<int>(0, 4)(random);
      QListWidget* list = which < 2 ? market_ : which < 4 ? hold_ : ports_;
      const int rowBefore = SelectedRow(list);
      PressKey(list, random);
      const int row = SelectedRow(list);
      if (row != rowBefore) {
        Suggest(list, row, model, boxText, boxValue);
      }
    } else if (choice < 70) {
      const QuantityText typed = texts.Next();
      Type(typed.text);
      boxText = typed.text;
      boxValue = typed.value;
    } else if (choice < 95) {
      // A trade; often the player first picks the good again (every trade
      // rebuilds the lists, which drops their selection) and sometimes types
      // a small amount instead of the suggestion.
      const bool buying = choice < 84;
      QListWidget* list = buying ? market_ : hold_;
      if (std::uniform_int_distribution<int>(0, 9)(random) < 6) {
        const int rowAtRelease = ClickGood(list, random);
        Suggest(list, rowAtRelease, model, boxText, boxValue);
        if (std::uniform_int_distribution<int>(0, 9)(random) < 3) {
          const QuantityText typed = texts.Next();
          Type(typed.text);
          boxText = typed.text;
          boxValue = typed.value;
        }
      }
      const int row = SelectedRow(list);
      QTest::mouseClick(buying ? buy_ : sell_, Qt::LeftButton);
      if (boxValue) {
        ++trades;
        const std::int64_t moneyBefore = model.money;
        if (buying) {
          model.Buy(row, *boxValue);
        } else {
          model.Sell(row, *boxValue);
        }
        settled += model.money != moneyBefore ? 1 : 0;
      } else {
        ++refusals;
        refusedText = boxText;
        // A refused text leaves the selection where it was.
        ASSERT_EQ(SelectedRow(list), row);
      }
    } else {
      const int portRow = SelectedRow(ports_);
      QTest::mouseClick(sail_, Qt::LeftButton);
      sailed = true;
      ++sailings;
      portText = portRow < 0 ? QString{} : ports_->item(portRow)->text();
      for (GoodIndex good = FirstGood; good <= LastGood; ++good) {
        const auto i = static_cast<std::size_t>(good - FirstGood);
        model.prices[i] = game_.Prices[good];
        ASSERT_GE(model.prices[i], MinPrices[i]) << "good " << good;
        ASSERT_LT(model.prices[i], MaxPrices[i]) << "good " << good;
      }
    }

    if (refusedText) {
      ASSERT_EQ(failures_.size(), failuresBefore + 1);
      const auto message = ConvertErrorMessage(failures_.back());
      ASSERT_TRUE(message.has_value()) << "the failure is not an EConvertError";
      ASSERT_EQ(*message, "\"" + refusedText->toStdString() + "\" is an invalid integer");
    } else {
      ASSERT_EQ(failures_.size(), failuresBefore);
    }
    ASSERT_EQ(quantity_->text(), boxText);
    ASSERT_EQ(port_->text(), portText);
    ASSERT_NO_FATAL_FAILURE(ExpectGame(model));
    ASSERT_NO_FATAL_FAILURE(ExpectShown(model));
    if (!sailed) {
      ASSERT_EQ(WorthOf(game_), worthBefore);
    }
    ASSERT_EQ(WorthOf(game_), model.Worth());

    // Let deferred layouts and paints happen now and then, as they would
    // between a real player's clicks.
    if (action % 64 == 0) {
      QCoreApplication::processEvents();
    }
  }

  // Prices depend on the number of sailings alone.
  Game fresh;
  PriceSource freshSource;
  for (long long i = 0; i < sailings; ++i) {
    fresh.DrawPrices(freshSource);
  }
  EXPECT_EQ(game_.Prices, fresh.Prices);
  std::printf("long play: %lld sailings, %lld trades (%lld moved money), %lld refused quantity texts\n",
              sailings, trades, settled, refusals);
  // A session this long must have exercised every kind of action.
  EXPECT_GT(sailings, 0);
  EXPECT_GT(settled, 0);
  EXPECT_GT(refusals, 0);
}

}  // namespace
}  // namespace mercavela

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
