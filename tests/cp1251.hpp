// Test text is written in UTF-8 and turned into the Windows-1251 bytes the program reads.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace a_sort::testing {

// Knows Russian letters, Ё/ё, the no-break space, en and em dash, and ASCII; anything else
// in a test's text is a mistake in the test.
inline std::string cp1251(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    unsigned code = c;
    std::size_t extra = 0;
    if (c >= 0xE0) {
      code = c & 0x0Fu;
      extra = 2;
    } else if (c >= 0xC0) {
      code = c & 0x1Fu;
      extra = 1;
    } else if (c >= 0x80) {
      throw std::invalid_argument("not UTF-8");
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
    }
    i += extra + 1;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code >= 0x410 && code <= 0x44F) {
      out += static_cast<char>(code - 0x410 + 0xC0);
    } else if (code == 0x401) {
      out += '\xA8';
    } else if (code == 0x451) {
      out += '\xB8';
    } else if (code == 0xA0) {
      out += '\xA0';
    } else if (code == 0x2013) {
      out += '\x96';
    } else if (code == 0x2014) {
      out += '\x97';
    } else {
      throw std::invalid_argument("no Windows-1251 byte for this character in the tests");
    }
  }
  return out;
}

}  // namespace a_sort::testing
