// Which encoding an input is in: decided once, before sorting, from its first bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace a_sort {

enum class Encoding : unsigned char { windows_1251, utf8 };

inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// How far past an input's first byte above 0x7F the decision reads.
inline constexpr std::size_t encoding_window = std::size_t{1} << 16;

// UTF-8 when `input` begins with the byte order mark, or when it holds a byte above 0x7F and
// every character that starts within encoding_window bytes of the first such byte is
// well-formed UTF-8; otherwise Windows-1251 (ASCII alone orders the same either way).
//
// The window bounds the work for UTF-8 and makes the answer the same for the whole input and
// for any prefix that reaches past the window, as a reader of blocks has; a character cut
// off by the end of `input` counts as well-formed, so a prefix cut inside one reads alike.
// Windows-1251 Russian text fails within its first letters: a letter (0xC0 to 0xFF) is
// never followed by the continuation byte a UTF-8 lead byte needs there, save before a few
// rare characters.
Encoding detect_encoding(std::string_view input);

// The byte order mark `input` begins with, or nothing.
inline std::string_view byte_order_mark(std::string_view input) {
  return input.substr(0, input.substr(0, utf8_bom.size()) == utf8_bom ? utf8_bom.size() : 0);
}

}  // namespace a_sort
