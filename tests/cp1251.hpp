// Test text is written in UTF-8 and turned into the Windows-1251 bytes the program reads.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace a_sort::testing {

// Knows Russian letters, Ё/ё, the no-break space, en and em dash, « », № and ASCII; anything else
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
    } else if (code == 0xAB || code == 0xBB) {
      out += static_cast<char>(code);  // « and »
    } else if (code == 0x2116) {
      out += '\xB9';  // №
    } else {
      throw std::invalid_argument("no Windows-1251 byte for this character in the tests");
    }
  }
  return out;
}

// The character a Windows-1251 byte stands for (0x98, which the code page leaves unassigned,
// as U+FFFD).
inline char32_t cp1251_char(unsigned char byte) {
  static constexpr char32_t upper_half[64] = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
      0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
      0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
      0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
      0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
  return byte < 0x80   ? char32_t{byte}
         : byte < 0xC0 ? upper_half[byte - 0x80]
                       : char32_t{0x410} + char32_t{byte} - char32_t{0xC0};
}

// The UTF-8 form of Windows-1251 bytes, any bytes.
inline std::string utf8_of_cp1251(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    const char32_t c = cp1251_char(static_cast<unsigned char>(byte));
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace a_sort::testing
