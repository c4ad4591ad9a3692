// The quantity parser: the quantity box's text to a 32-bit quantity, or its refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mercavela {

// A quantity text that is not a whole number. The message is the whole text
// in double quotes followed by " is an invalid integer".
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(std::string_view text);

  // What the message puts before and after the text.
  static constexpr std::string_view MessageOpening = "\"";
  static constexpr std::string_view MessageClosing = "\" is an invalid integer";

  // The length in bytes of the message about a text of textLength bytes.
  static constexpr std::size_t MessageLength(std::size_t textLength) {
    return MessageOpening.size() + textLength + MessageClosing.size();
  }
};

// The longest quantity text that is read at all, in bytes.
inline constexpr std::size_t MaxQuantityTextLength = 255;

// Turns the text of the quantity box (UTF-8 bytes, exactly as shown) into a
// 32-bit signed quantity, or throws EConvertError. Accepted is, and nothing
// after it: spaces and tabs at the very start, at most one "-" or "+", at most
// one base prefix ("$", "x", "X", "0x" or "0X" for hex, "&" for octal, "%" for
// binary), then one or more digits of that base. Decimal values must lie in
// the 32-bit signed range; other bases take any 32-bit pattern, read as
// signed, and a "-" negates it modulo 2^32.
std::int32_t ParseQuantity(std::string_view text);

}  // namespace mercavela
