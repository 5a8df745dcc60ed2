// What each Windows-1251 byte adds to a key, and the walk that yields a line's key bytes,
// shared by the public comparisons and the sort's key walk. Internal: not installed.
#pragma once

#include <array>
#include <cstddef>

#include "collation.hpp"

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

}  // namespace a_sort::detail
