// Fuzzer bytes made into lines that share a long stem and differ in short tails, so that keys
// tie past the chunks the sort packs (12 and 24 symbols, and on) and part at the bytes of a
// line end. Random bytes almost never tie that far.
//
// An input whose first byte is `shaped` is decoded: its second byte picks a stem and where to
// cut it, and each byte after that adds one symbol of the tails (see `decode`). Any other input
// is taken as it stands, so inputs saved before the decoding existed keep their meaning.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "cp1251.hpp"

namespace a_sort::testing {

inline constexpr char shaped = '\x01';

// Spaces, inner hyphens, both cases, Е and Ё, the first and last letters; each at least 64
// bytes, the longest cut.
inline const std::array<std::string, 4>& stems() {
  static const std::array<std::string, 4> all = {
      cp1251("издательство художественной литературы и искусства имени горького"),
      cp1251("ЁЛКИ-ПАЛКИ ЕЛЕ-ЕЛЕ ЁЖИК ЕЩЁ ЁЛОЧНЫЕ ИГРУШКИ ЁМКОСТЬ ЕЛЬНИК ЁРШ ЯЩЕР"),
      cp1251("Съешь же ещё этих мягких французских булок да выпей чаю Ёж Як Юла"),
      cp1251("аааааааааааааааааааааааааааааааааааааааааааааааааааааааааааааааааааа"),
  };
  return all;
}

// Russian letters swapped into the other case; other bytes kept.
inline std::string other_case(std::string text) {
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0xA8 || b == 0xB8) {
      c = static_cast<char>(b ^ 0x10);  // Ё and ё
    } else if (b >= 0xC0) {
      c = static_cast<char>(b ^ 0x20);
    }
  }
  return text;
}

// Enough lines that a bucket of ties is radix sorted (64), not too many to keep runs fast.
inline constexpr int shaped_lines = 100;

// The input `bytes` stand for. The stem byte c cuts stem c % 4 to its first c / 4 bytes. Each
// further byte b is a symbol by b % 8, so that the digits '0' to '7' spell them in a seed, and
// a few symbols take a variant from b / 8:
//   0  LF, and the next line starts with the stem; in the other case when b / 8 is odd
//   1  LF, and the next line starts as a copy of the line before: the two part only where the
//      symbols after this one make them
//   2 to 5  the byte - space CR NUL
//   6  a letter or other byte by b / 8 % 8: а б е ё Ё я, and A and the no-break space, which
//      end a key
//   7  LF, and the next line starts bare when b / 8 is even; else the next byte as it stands
// The first line starts bare, so that lines with the stem follow one of another bucket and
// the input is seldom in order already. A line break past the first `shaped_lines` lines adds
// nothing. Few symbols, so that a short run of them, such as a line end's bytes, is found soon.
inline std::string decode(std::string_view bytes) {
  if (bytes.empty() || bytes[0] != shaped) return std::string(bytes);
  const unsigned choice = bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) : 0;
  const std::string stem = stems()[choice % stems().size()].substr(0, choice / stems().size());
  const std::string upper = other_case(stem);
  constexpr char separators[] = "- \r\0";
  constexpr char letters[] = "\xE0\xE1\xE5\xB8\xA8\xFF\x41\xA0";
  std::string input;
  std::size_t line_start = 0;
  int lines = 1;
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const unsigned symbol = b % 8;
    const unsigned variant = b / 8;
    if (symbol >= 2 && symbol <= 5) {
      input += separators[symbol - 2];
    } else if (symbol == 6) {
      input += letters[variant % 8];
    } else if (symbol == 7 && variant % 2 == 1) {
      if (++i < bytes.size()) input += bytes[i];
    } else if (lines < shaped_lines) {
      ++lines;
      const std::size_t previous = line_start;
      input += '\n';
      line_start = input.size();
      if (symbol == 0) input += variant % 2 == 0 ? stem : upper;
      if (symbol == 1) input.append(input, previous, line_start - 1 - previous);
    }
  }
  return input;
}

}  // namespace a_sort::testing
