// What each Windows-1251 byte adds to a key, and the walk that yields a line's key bytes,
// shared by the public comparisons and the sort's key walk. Internal: not installed.
#pragma once

#include <array>
#include <cstddef>

#include "a_sort/collation.hpp"

namespace a_sort::detail {

// A letter value (key_first_letter and up), `skip` for a space, `hyphen` for a hyphen-minus,
// `other` for everything else, the 0 byte included. Letter values follow the alphabet А..Я
// with Ё (0xA8, 0xB8) between Е and Ж.
inline constexpr unsigned char other = 0;
inline constexpr unsigned char skip = 1;
inline constexpr unsigned char hyphen = 2;

inline constexpr std::array<unsigned char, 256> kinds = [] {
  std::array<unsigned char, 256> k{};
  k[0x20] = skip;
  k[0x2D] = hyphen;
  for (std::size_t b = 0; b < 32; ++b) {
    // Е is the sixth letter; everything from Ж on is one place further, behind Ё.
    const auto value = static_cast<unsigned char>(key_first_letter + b + (b >= 6 ? 1 : 0));
    k[0xC0 + b] = value;
    k[0xE0 + b] = value;
  }
  k[0xA8] = key_first_letter + 6;
  k[0xB8] = key_first_letter + 6;
  return k;
}();
static_assert(kinds[0xDF] == key_last_letter && kinds[0xFF] == key_last_letter);

// The next key byte of the line at `p`, which moves past it. `line` tells where the bytes
// run out (`exhausted(p)`) and whether the line ends at `p` (`ends_at(p)`: a hyphen right
// before is final). Once the key has ended `p` stays on the byte that ended it, so further
// calls keep answering key_end.
template <class Line>
unsigned char next_key_byte(const unsigned char*& p, const Line& line) {
  while (!line.exhausted(p)) {
    const unsigned char kind = kinds[*p];
    if (kind >= key_first_letter) {
      ++p;
      return kind;
    }
    if (kind == other) return key_end;
    ++p;
    if (kind == hyphen && line.ends_at(p)) return key_final_hyphen;
  }
  return key_end;
}

// The Windows-1251 byte a UTF-8 character at `p` stands for as far as the key goes, and
// how many bytes it takes: a Russian letter as its Windows-1251 letter (Е or И followed by
// U+0308 or U+0306 as Ё or Й), an ASCII byte as itself, anything else, ill-formed bytes
// included, as 0, an other byte. `line.holds(p, n)` tells whether n bytes lie at `p`; a line
// that ends at a 0 byte may say yes, as no byte past a 0 is read.
struct Utf8Char {
  unsigned char byte;
  unsigned char size;
};

template <class Line>
Utf8Char utf8_char(const unsigned char* p, const Line& line) {
  const unsigned char c = p[0];
  if (c < 0x80) return {c, 1};
  if ((c & 0xFE) != 0xD0 || !line.holds(p, 2) || (p[1] & 0xC0) != 0x80) return {0, 1};
  // The place after U+0400: А is 0x10, я is 0x4F, Ё 0x01, ё 0x51.
  const unsigned place = (c & 1u) << 6 | (p[1] & 0x3Fu);
  if (place - 0x10 < 0x40) {
    const auto letter = static_cast<unsigned char>(0xB0 + place);
    // A combining diaeresis makes Е Ё; a combining breve makes И Й.
    if ((letter | 0x20) == 0xE5 || (letter | 0x20) == 0xE8) {
      if (line.holds(p, 3) && p[2] == 0xCC && line.holds(p, 4)) {
        if ((letter | 0x20) == 0xE5 && p[3] == 0x88) {
          return {static_cast<unsigned char>(letter == 0xC5 ? 0xA8 : 0xB8), 4};
        }
        if ((letter | 0x20) == 0xE8 && p[3] == 0x86) {
          return {static_cast<unsigned char>(letter + 1), 4};
        }
      }
    }
    return {letter, 2};
  }
  if (place == 0x01) return {0xA8, 2};
  if (place == 0x51) return {0xB8, 2};
  return {0, 1};
}

// next_key_byte for a UTF-8 line.
template <class Line>
unsigned char next_utf8_key_byte(const unsigned char*& p, const Line& line) {
  while (!line.exhausted(p)) {
    const Utf8Char ch = utf8_char(p, line);
    const unsigned char kind = kinds[ch.byte];
    if (kind >= key_first_letter) {
      p += ch.size;
      return kind;
    }
    if (kind == other) return key_end;
    p += ch.size;
    if (kind == hyphen && line.ends_at(p)) return key_final_hyphen;
  }
  return key_end;
}

}  // namespace a_sort::detail
