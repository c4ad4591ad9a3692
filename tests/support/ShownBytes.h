// Byte strings made readable for failure messages.
#pragma once

#include <string>
#include <string_view>

namespace mercavela::testing_support {

// A byte string made readable for failure messages: in double quotes, with
// control bytes, bytes outside ASCII, quotes and backslashes as \xNN, and its
// length in bytes.
inline std::string Shown(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string shown = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      shown += "\\x";
      shown += Hex[byte >> 4U];
      shown += Hex[byte & 0x0FU];
    } else {
      shown += c;
    }
  }
  shown += "\" (" + std::to_string(text.size()) + " bytes)";
  return shown;
}

}  // namespace mercavela::testing_support
