// Random lines for property checks.
#pragma once

#include <random>
#include <string>
#include <vector>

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

}  // namespace a_sort::testing
