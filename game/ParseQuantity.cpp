// The quantity parser: the quantity box's text to a 32-bit quantity.
#include "ParseQuantity.h"

#include <optional>
#include <string>

namespace mercavela {
namespace {

constexpr unsigned NoDigit = 255;

// The value of an ASCII digit in any base up to 16, or NoDigit.
constexpr unsigned DigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<unsigned>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<unsigned>(c - 'a') + 10U;
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<unsigned>(c - 'A') + 10U;
  }
  return NoDigit;
}

std::optional<std::int32_t> Parse(std::string_view text) {
  if (text.size() > MaxQuantityTextLength) {
    return std::nullopt;
  }
  const char* p = text.data();
  const char* const end = p + text.size();

  while (p != end && (*p == ' ' || *p == '\t')) {
    ++p;
  }
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  unsigned base = 10;
  if (p != end) {
    switch (*p) {
      case '$':
      case 'x':
      case 'X':
        base = 16;
        ++p;
        break;
      case '&':
        base = 8;
        ++p;
        break;
      case '%':
        base = 2;
        ++p;
        break;
      case '0':
        if (end - p >= 2 && (p[1] == 'x' || p[1] == 'X')) {
          base = 16;
          p += 2;
        }
        break;
      default:
        break;
    }
  }
  if (p == end) {
    return std::nullopt;  // no digit at all
  }

  // Accumulate the magnitude; anything at or past 2^32 is refused in every
  // base, so the sum never needs more than 64 bits.
  constexpr std::uint64_t Limit = std::uint64_t{1} << 32;
  std::uint64_t magnitude = 0;
  for (; p != end; ++p) {
    const unsigned digit =
        base == 10 ? static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0' : DigitValue(*p);
    if (digit >= base) {
      return std::nullopt;
    }
    magnitude = magnitude * base + digit;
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

std::string ConvertErrorMessage(std::string_view text) {
  std::string message;
  message.reserve(EConvertError::MessageLength(text.size()));
  message += EConvertError::MessageOpening;
  message += text;
  message += EConvertError::MessageClosing;
  return message;
}

}  // namespace

EConvertError::EConvertError(std::string_view text) : std::runtime_error(ConvertErrorMessage(text)) {}

std::int32_t ParseQuantity(std::string_view text) {
  if (const auto value = Parse(text)) {
    return *value;
  }
  throw EConvertError(text);
}

}  // namespace mercavela
