// libFuzzer target for the quantity parser.
//
// Every input is handed to ParseQuantity as raw bytes and checked against a
// second, independent reading of the same rules written here as a small state
// machine over the bytes. On every input:
//  - nothing crashes and the sanitizers stay quiet;
//  - a text longer than 255 bytes or with a byte outside ASCII is refused;
//  - the parser and the reading here agree on accept or refuse, and on the
//    value when both accept;
//  - a refusal is an EConvertError whose message is the whole text in double
//    quotes followed by " is an invalid integer";
//  - an accepted value, written out again in decimal and behind every base
//    prefix (with and without a leading "-"), reads back as the same value.
// Any violation prints what went wrong and aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "ParseQuantity.h"
#include "support/ShownBytes.h"

namespace {

using mercavela::EConvertError;
using mercavela::ParseQuantity;

using mercavela::testing_support::Shown;

[[noreturn]] void Fail(std::string_view text, const std::string& what) {
  std::fprintf(stderr, "\nparse_quantity_fuzzer: %s\n  input: %s\n", what.c_str(), Shown(text).c_str());
  std::fflush(stderr);
  std::abort();
}

// ---------------------------------------------------------------------------
// The reference reading. It walks the bytes once through explicit states,
// collects the significant digits (leading zeros dropped) as a string, and
// only then turns them into a number: a digit count above what the base can
// hold in 32 bits is refused outright, so the number always fits in 64 bits.

enum class State { Blanks, AfterSign, AfterZero, AfterPrefix, Digits };

int DigitOf(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Most significant digits that a value below 2^32 can have in each base.
std::size_t MaxSignificantDigits(int base) {
  switch (base) {
    case 2:
      return 32;  // 11111111111111111111111111111111
    case 8:
      return 11;  // 37777777777
    case 10:
      return 10;  // 4294967295
    default:
      return 8;  // FFFFFFFF
  }
}

std::optional<std::int64_t> Reference(std::string_view text) {
  if (text.size() > 255) return std::nullopt;

  State state = State::Blanks;
  bool minus = false;
  int base = 10;
  std::string significant;  // digit values, leading zeros dropped
  bool anyDigit = false;

  auto takeDigit = [&](unsigned char c) {
    const int d = DigitOf(c);
    if (d >= base) return false;
    anyDigit = true;
    if (d != 0 || !significant.empty()) significant.push_back(static_cast<char>(d));
    state = State::Digits;
    return true;
  };

  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (state) {
      case State::Blanks:
        if (c == ' ' || c == '\t') break;
        [[fallthrough]];
      case State::AfterSign:
        if (state == State::Blanks && (c == '-' || c == '+')) {
          minus = c == '-';
          state = State::AfterSign;
        } else if (c == '$' || c == 'x' || c == 'X') {
          base = 16;
          state = State::AfterPrefix;
        } else if (c == '&') {
          base = 8;
          state = State::AfterPrefix;
        } else if (c == '%') {
          base = 2;
          state = State::AfterPrefix;
        } else if (c == '0') {
          // Either the decimal number 0... or the start of "0x".
          anyDigit = true;
          state = State::AfterZero;
        } else if (!takeDigit(c)) {
          return std::nullopt;
        }
        break;
      case State::AfterZero:
        if (c == 'x' || c == 'X') {
          base = 16;
          anyDigit = false;
          state = State::AfterPrefix;
        } else if (!takeDigit(c)) {
          return std::nullopt;
        }
        break;
      case State::AfterPrefix:
      case State::Digits:
        if (!takeDigit(c)) return std::nullopt;
        break;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (significant.size() > MaxSignificantDigits(base)) return std::nullopt;

  std::uint64_t magnitude = 0;
  for (const char d : significant)
    magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(d);

  constexpr std::int64_t TwoTo31 = std::int64_t{1} << 31;
  constexpr std::int64_t TwoTo32 = std::int64_t{1} << 32;
  if (magnitude >= static_cast<std::uint64_t>(TwoTo32)) return std::nullopt;
  auto value = static_cast<std::int64_t>(magnitude);
  if (base == 10) {
    if (minus) value = -value;
    if (value < -TwoTo31 || value >= TwoTo31) return std::nullopt;
    return value;
  }
  // A 32-bit pattern: negate modulo 2^32, then read the top bit as the sign.
  if (minus) value = (TwoTo32 - value) % TwoTo32;
  if (value >= TwoTo31) value -= TwoTo32;
  return value;
}

// ---------------------------------------------------------------------------

std::optional<std::int32_t> Run(std::string_view text) {
  try {
    return ParseQuantity(text);
  } catch (const EConvertError& e) {
    // what() is a C string, so it can show the text only up to a NUL byte.
    std::string expected = "\"" + std::string{text} + "\" is an invalid integer";
    expected.resize(std::strlen(expected.c_str()));
    if (expected != e.what()) {
      Fail(text, "refusal message is \"" + std::string{e.what()} + "\", expected \"" + expected + "\"");
    }
    return std::nullopt;
  }
}

std::string Digits(std::uint32_t value, unsigned base, bool lower) {
  const char* symbols = lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), symbols[value % base]);
    value /= base;
  } while (value != 0);
  return out;
}

void CheckReadsBack(std::string_view origin, const std::string& text, std::int32_t expected) {
  const auto got = Run(text);
  if (!got) Fail(origin, "value " + std::to_string(expected) + " written as " + Shown(text) + " is refused");
  if (*got != expected) {
    Fail(origin, "value " + std::to_string(expected) + " written as " + Shown(text) + " reads back as " +
                     std::to_string(*got));
  }
}

void CheckRoundTrips(std::string_view origin, std::int32_t value) {
  const std::string decimal = std::to_string(value);
  CheckReadsBack(origin, decimal, value);
  CheckReadsBack(origin, " \t" + decimal, value);
  if (value >= 0) {
    CheckReadsBack(origin, "+" + decimal, value);
    CheckReadsBack(origin, "-" + decimal, -value);
  }

  struct Prefix {
    const char* text;
    unsigned base;
  };
  static constexpr Prefix Prefixes[] = {{"$", 16},  {"x", 16}, {"X", 16}, {"0x", 16},
                                        {"0X", 16}, {"&", 8},  {"%", 2}};
  const auto pattern = static_cast<std::uint32_t>(value);
  const std::uint32_t negated = 0U - pattern;
  for (const Prefix& prefix : Prefixes) {
    for (const bool lower : {false, true}) {
      if (lower && prefix.base != 16) continue;
      CheckReadsBack(origin, prefix.text + Digits(pattern, prefix.base, lower), value);
      CheckReadsBack(origin, std::string{"+"} + prefix.text + Digits(pattern, prefix.base, lower), value);
      CheckReadsBack(origin, std::string{"-"} + prefix.text + Digits(negated, prefix.base, lower), value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Only the bytes libFuzzer hands over; a copy keeps ASan watching the end.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view text{bytes};

  const auto got = Run(text);
  const auto expected = Reference(text);

  bool outsideAscii = false;
  for (const char c : text) outsideAscii = outsideAscii || static_cast<unsigned char>(c) >= 0x80;
  if (got && text.size() > mercavela::MaxQuantityTextLength) Fail(text, "a text over 255 bytes is accepted");
  if (got && outsideAscii) Fail(text, "a text with a byte outside ASCII is accepted");

  if (got && !expected) Fail(text, "accepted as " + std::to_string(*got) + ", but it should be refused");
  if (!got && expected) Fail(text, "refused, but it should read as " + std::to_string(*expected));
  if (got) {
    if (*got != *expected) {
      Fail(text, "read as " + std::to_string(*got) + ", but it should read as " + std::to_string(*expected));
    }
    CheckRoundTrips(text, *got);
  }
  return 0;
}
