#include "ParseQuantity.h"

#include <optional>

namespace mercavela {
namespace {

// The value of an ASCII digit in the given base, or nothing.
std::optional<unsigned> DigitValue(char c, unsigned base) {
  unsigned value = 0;
  if (c >= '0' && c <= '9') {
    value = static_cast<unsigned>(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    value = static_cast<unsigned>(c - 'a') + 10U;
  } else if (c >= 'A' && c <= 'F') {
    value = static_cast<unsigned>(c - 'A') + 10U;
  } else {
    return std::nullopt;
  }
  if (value >= base) {
    return std::nullopt;
  }
  return value;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::optional<std::int32_t> Parse(std::string_view text) {
  if (text.size() > MaxQuantityTextLength) {
    return std::nullopt;
  }
  std::size_t pos = text.find_first_not_of(" \t");
  if (pos == std::string_view::npos) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(pos);

  bool negative = false;
  if (rest.front() == '-' || rest.front() == '+') {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }

  unsigned base = 10;
  if (StartsWith(rest, "0x") || StartsWith(rest, "0X")) {
    base = 16;
    rest.remove_prefix(2);
  } else if (!rest.empty()) {
    switch (rest.front()) {
      case '$':
      case 'x':
      case 'X':
        base = 16;
        break;
      case '&':
        base = 8;
        break;
      case '%':
        base = 2;
        break;
      default:
        break;
    }
    if (base != 10) {
      rest.remove_prefix(1);
    }
  }

  if (rest.empty()) {
    return std::nullopt;
  }
  // Accumulate the magnitude; anything at or past 2^32 is refused in every
  // base, so the sum never needs more than 64 bits.
  constexpr std::uint64_t Limit = std::uint64_t{1} << 32;
  std::uint64_t magnitude = 0;
  for (const char c : rest) {
    const auto digit = DigitValue(c, base);
    if (!digit) {
      return std::nullopt;
    }
    magnitude = magnitude * base + *digit;
    if (magnitude >= Limit) {
      return std::nullopt;
    }
  }

  if (base == 10) {
    const std::uint64_t allowed = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
    if (magnitude > allowed) {
      return std::nullopt;
    }
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
  }
  // Other bases give a 32-bit pattern; negation is modulo 2^32, and reading
  // the pattern as signed is the two's complement conversion.
  auto pattern = static_cast<std::uint32_t>(magnitude);
  if (negative) {
    pattern = 0U - pattern;
  }
  return static_cast<std::int32_t>(pattern);
}

}  // namespace

EConvertError::EConvertError(std::string_view text)
    : std::runtime_error("\"" + std::string{text} + "\" is an invalid integer") {}

std::int32_t ParseQuantity(std::string_view text) {
  if (const auto value = Parse(text)) {
    return *value;
  }
  throw EConvertError(text);
}

}  // namespace mercavela
