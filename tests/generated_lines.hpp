// Random lines and inputs for property checks.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "cp1251.hpp"

namespace a_sort::testing {

// Lines with bytes of every class, many sharing prefixes, so that most pairs differ late.
inline std::vector<std::string> generated_lines(unsigned seed, int count) {
  std::mt19937 rng(seed);
  const std::string pool =
      "\x20\x2D\x2D\xA8\xB8\xC0\xC5\xC6\xDF\xE0\xE5\xE6\xEA\xFF\xDB\xFB"
      "aZ9,.(\t\r\x01\x7F\x80\x96\x97\xA0\xA7\xB7\xBF\xB9";
  std::vector<std::string> bases;
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line;
    if (!bases.empty() && rng() % 3 != 0) line = bases[rng() % bases.size()];
    // Mostly letters and separators, sometimes one of the other bytes.
    const std::size_t target = rng() % 301;
    if (line.size() > target) line.resize(target);
    while (line.size() < target) {
      const auto pick = rng() % 100;
      const char byte = pick < 80 ? static_cast<char>(0xE0 + rng() % 4) : pool[rng() % pool.size()];
      line += byte;
    }
    if (rng() % 5 == 0) line += '-';
    if (line.size() > 300) line.resize(300);
    bases.push_back(line);
    lines.push_back(line);
  }
  return lines;
}

// The same lines in UTF-8, and some with what only UTF-8 has: Ё, ё, Й, й written decomposed,
// combining marks after other letters, ill-formed and cut-off bytes.
inline std::vector<std::string> generated_utf8_lines(unsigned seed, int count) {
  std::mt19937 rng(seed);
  const std::string extras[] = {
      "\xD0\x95\xCC\x88", "\xD0\xB5\xCC\x88", "\xD0\x98\xCC\x86", "\xD0\xB8\xCC\x86",
      "\xD0\xB5\xCC\x86", "\xD0\xB0\xCC\x88", "\xCC\x88",         "\xD0",
      "\xD1\xFF",         "\xC0\xB0",         "\xE2\x80",         "\xF0\x9D\x84\x9E"};
  std::vector<std::string> lines;
  for (const std::string& line : generated_lines(seed, count)) {
    std::string utf8 = utf8_of_cp1251(line);
    if (rng() % 3 == 0) {
      for (int k = static_cast<int>(rng() % 3); k >= 0; --k) {
        const std::size_t at = utf8.empty() ? 0 : rng() % (utf8.size() + 1);
        utf8.insert(at, extras[rng() % std::size(extras)]);
      }
    }
    lines.push_back(utf8);
  }
  return lines;
}

// An input of `generated_lines(seed, 5000)` drawn at random, with CR LF and LF mixed (one in
// four CR LF), of `size` bytes at least; one line in `long_every` a long one instead: `letter`
// `long_least` times and fewer than `long_spread` times more, then `long_end`.
struct MixedLines {
  unsigned seed;
  std::size_t size;
  unsigned long_every;
  std::size_t long_least;
  std::size_t long_spread;
  char letter;
  const char* long_end;
};

inline std::string mixed_lines(const MixedLines& m) {
  std::mt19937 rng(m.seed);
  const std::vector<std::string> pool = generated_lines(m.seed, 5000);
  std::string input;
  while (input.size() < m.size) {
    std::string line = pool[rng() % pool.size()];
    if (rng() % m.long_every == 0) {
      line = std::string(m.long_least + rng() % m.long_spread, m.letter) + m.long_end;
    }
    input += line + (rng() % 4 ? "\n" : "\r\n");
  }
  return input;
}

// Two keys written many ways (case, spaces, hyphens, what follows the key), for lines of
// few keys whose order only input order settles.
inline const std::vector<std::string> equal_key_ways = {"\xE0\xE1",   "\xC0\xC1",   "\xE0 \xE1",
                                                        "\xE0-\xE1",  "\xE0\xE1,1", "\xE0\xE1 2",
                                                        "\xC0\xE1\t", "\xE0\xE1-"};

// An input of `size` bytes at least of lines each one of `ways` drawn at random and the
// line's number modulo `numbers`, each ending in LF.
struct EqualKeys {
  unsigned seed;
  std::size_t size;
  std::vector<std::string> ways = equal_key_ways;
  int numbers = 1 << 30;  // as many as there are lines
};

inline std::string equal_keys(const EqualKeys& e) {
  std::mt19937 rng(e.seed);
  std::string input;
  for (int i = 0; input.size() < e.size; ++i) {
    input += e.ways[rng() % e.ways.size()] + std::to_string(i % e.numbers) + "\n";
  }
  return input;
}

}  // namespace a_sort::testing
