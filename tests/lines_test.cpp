#include "lines.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "generated_lines.hpp"
#include "reference.hpp"

namespace a_sort {
namespace {

using testing::generated_lines;
using testing::reference_sort;

// The program's order, joined as the driver writes it.
std::string sorted(const std::string& input) {
  std::vector<LineRef> lines = index_lines(input, true);
  sort_lines(input, lines, true);
  std::string out;
  for (const LineRef& line : lines) {
    const std::string_view raw = raw_line(input, line);
    out += raw;
    if (raw.back() != '\n') out += missing_line_end(input, true);
  }
  return out;
}

TEST(SortLines, MatchesTheStableSortByKey) {
  // Few distinct keys make long runs of ties; many shared prefixes make late differences.
  std::mt19937 rng(42);
  for (int round = 0; round < 60; ++round) {
    const std::vector<std::string> pool = generated_lines(static_cast<unsigned>(round), 40);
    std::string input;
    const int count = static_cast<int>(rng() % 3000);
    for (int i = 0; i < count; ++i) {
      std::string line = pool[rng() % pool.size()];
      if (rng() % 8 == 0) line += '\0' + line;
      for (char& c : line) {
        if (c == '\n') c = 'x';
      }
      input += line + (rng() % 4 == 0 ? "\r\n" : "\n");
    }
    if (rng() % 2 && !input.empty()) input.pop_back();
    ASSERT_EQ(sorted(input), reference_sort(input)) << "round " << round;
  }
}

TEST(SortLines, HandlesKeysLongerThanAChunk) {
  // Keys that agree far beyond the first chunk and differ only near their ends.
  std::mt19937 rng(3);
  std::string input;
  for (int i = 0; i < 5000; ++i) {
    std::string line(static_cast<std::size_t>(rng() % 60), '\xE0');
    line += static_cast<char>(0xE0 + rng() % 3);
    if (rng() % 3 == 0) line += '-';
    input += line + "\n";
  }
  ASSERT_EQ(sorted(input), reference_sort(input));
}

}  // namespace
}  // namespace a_sort
