// The quantity parser: every accepted form, every refusal and its message.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "ParseQuantity.h"
#include "support/ShownBytes.h"

namespace mercavela {
namespace {

using namespace std::string_literals;

constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();

using mercavela::testing_support::Shown;

struct Accepted {
  std::string text;
  std::int32_t value;
};

TEST(ParseQuantity, AcceptsEveryForm) {
  const std::string ones32(32, '1');
  const std::vector<Accepted> cases = {
      // The documented examples.
      {" 42", 42},
      {"+$ff", 255},
      {"0X1f", 31},
      {"-0x10", -16},
      {"&17", 15},
      {"%101", 5},
      {"007", 7},
      // Blanks at the start, signs, zero.
      {"42", 42},
      {"\t42", 42},
      {" \t \t-7", -7},
      {"+42", 42},
      {"-42", -42},
      {"0", 0},
      {"+0", 0},
      {"-0", 0},
      {"-000", 0},
      {"00000000000000000000000000000000000042", 42},
      // Every hex prefix, digits in either case.
      {"$1f", 31},
      {"x1F", 31},
      {"X1f", 31},
      {"0x1F", 31},
      {"0XaBcDeF", 0xABCDEF},
      {"$9", 9},
      {"0xA", 10},
      {"x9A", 0x9A},
      {"$0", 0},
      {"-$0", 0},
      {"x0", 0},
      {"0x0", 0},
      {"0x00", 0},
      {"$0000000000000000000000000000000001", 1},
      {" \t+0x7b", 123},
      {"-&10", -8},
      {"+%0", 0},
      // Decimal range edges.
      {"2147483647", Max},
      {"+2147483647", Max},
      {"-2147483647", -Max},
      {"-2147483648", Min},
      {"0002147483647", Max},
      {"-0002147483648", Min},
      // Hex: any 32-bit pattern, read as signed; "-" negates modulo 2^32.
      {"$7FFFFFFF", Max},
      {"$80000000", Min},
      {"$FFFFFFFF", -1},
      {"0xffffffff", -1},
      {"$FFFFFFFE", -2},
      {"-$1", -1},
      {"-$7FFFFFFF", -Max},
      {"-$80000000", Min},
      {"-$80000001", Max},
      {"-$FFFFFFFF", 1},
      {"-0XFFFFFFFF", 1},
      {"$00000000FFFFFFFF", -1},
      // Octal.
      {"&17777777777", Max},
      {"&20000000000", Min},
      {"&37777777777", -1},
      {"-&37777777777", 1},
      {"-&20000000000", Min},
      {"&0", 0},
      {"&007", 7},
      // Binary.
      {"%0" + std::string(31, '1'), Max},
      {"%1" + std::string(31, '0'), Min},
      {"%" + ones32, -1},
      {"-%" + ones32, 1},
      {"-%1" + std::string(31, '0'), Min},
      {"%00" + ones32, -1},
      // The longest text that is read at all.
      {std::string(254, ' ') + "7", 7},
      {std::string(254, '0') + "7", 7},
      {std::string(245, '\t') + "-$FFFFFFFF", 1},
      {std::string(255, '0'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.text));
    EXPECT_LE(c.text.size(), MaxQuantityTextLength);
    try {
      EXPECT_EQ(ParseQuantity(c.text), c.value);
    } catch (const EConvertError& e) {
      ADD_FAILURE() << "refused: " << e.what();
    }
  }
}

// The message as what() can show it: a C string ends at the first NUL byte.
std::string ExpectedMessage(const std::string& text) {
  const std::string message = "\"" + text + "\" is an invalid integer";
  return message.substr(0, message.find('\0'));
}

TEST(ParseQuantity, RefusesEverythingElseWithTheWholeTextInTheMessage) {
  const std::string ones32(32, '1');
  const std::vector<std::string> cases = {
      // Nothing to read.
      "",
      " ",
      "\t",
      "  \t ",
      // A sign or prefix without digits.
      "-",
      "+",
      "$",
      "x",
      "X",
      "0x",
      "0X",
      "&",
      "%",
      "-$",
      "+0x",
      "  -",
      " &",
      // A blank after the sign or the prefix, or between digits.
      "- 5",
      "-\t5",
      "+ 5",
      "$ ff",
      "0x 1",
      "4 2",
      "4\t2",
      // Two signs, two prefixes, a prefix before the sign.
      "--5",
      "+-5",
      "-+5",
      "++5",
      "$-5",
      "0x-5",
      "&+5",
      "$$5",
      "x$5",
      "$x5",
      "0x0x5",
      "$0x5",
      "x0x5",
      "&%1",
      "0xx5",
      "00x5",
      // Anything after the digits; the message quotes the text as it is.
      "42 ",
      " 42 ",
      "42\t",
      "42\n",
      "42\r\n",
      "$ff ",
      "42x",
      "42-",
      "42+",
      "0x1g",
      "7$",
      // Blanks other than space and tab at the start.
      "\n42",
      "\r42",
      "\v42",
      "\f42",
      // Decimal points, digit grouping, exponents.
      "1.5",
      "1.",
      ".5",
      "1,5",
      "1,000",
      "1.000",
      "1 000",
      "1_000",
      "1'000",
      "1e3",
      "1E3",
      "$1p3",
      // Digits outside the base.
      "&8",
      "&19",
      "%2",
      "%102",
      "$G",
      "0xfg",
      "FF",
      "ff",
      "a",
      "12a",
      "0b101",
      "0o17",
      "abc",
      // The characters between '9' and 'A' are digits in no base.
      "$:",
      "$@",
      "0x1:",
      "x@1",
      "&:",
      // Bytes outside ASCII: a letter, a no-break space, fullwidth digits, a
      // minus sign, a byte that is not UTF-8 at all.
      "4\xC3\xA9",
      "\xC2\xA0"
      "42",
      "\xEF\xBC\x94\xEF\xBC\x92",
      "42\xEF\xBC\x92",
      "\xE2\x88\x92"
      "5",
      "\xFF",
      "4\x80",
      // A NUL byte anywhere.
      "\0"s,
      "4\0"
      "2"s,
      "\0"
      "42"s,
      "42\0"s,
      "$f\0"
      "f"s,
      // Out of range: decimal, then 2^32 and more in the other bases, and
      // values that a 64-bit accumulator would wrap to something small.
      "2147483648",
      "+2147483648",
      "-2147483649",
      "4294967295",
      "4294967296",
      "-4294967296",
      "99999999999",
      "18446744073709551616",
      "18446744073709551617",
      "$100000000",
      "-$100000000",
      "0x1FFFFFFFF",
      "$10000000000000000",
      "$10000000000000001",
      "&40000000000",
      "-&40000000000",
      "%1" + std::string(32, '0'),
      "-%1" + ones32,
      "%1" + std::string(64, '0'),
      // Longer than 255 bytes, whatever the text holds.
      std::string(255, ' ') + "7",
      std::string(255, '0') + "7",
      std::string(246, '\t') + "-$FFFFFFFF",
      std::string(256, '0'),
      std::string(1000, '1'),
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(Shown(text));
    try {
      const std::int32_t value = ParseQuantity(text);
      ADD_FAILURE() << "accepted as " << value;
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string{e.what()}, ExpectedMessage(text));
    }
  }
}

// Whoever reports failures by std::runtime_error gets the refusal too.
TEST(ParseQuantity, RefusalIsARuntimeError) { EXPECT_THROW(ParseQuantity("abc"), std::runtime_error); }

TEST(ParseQuantity, ReadsTheViewOnlyNotTheBytesAfterIt) {
  // The box hands over a view; a view into a longer buffer must stop at its end.
  const std::string buffer = "12345 and more";
  EXPECT_EQ(ParseQuantity(std::string_view{buffer}.substr(0, 3)), 123);
  const std::string digits = "9999";
  EXPECT_EQ(ParseQuantity(std::string_view{digits}.substr(1, 2)), 99);
}

}  // namespace
}  // namespace mercavela
