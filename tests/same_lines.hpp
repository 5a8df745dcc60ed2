// The permutation check of the program's output, independent of its order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reference.hpp"

namespace a_sort::testing {

// Splits output at LF, each piece with its LF; the input's lines as the program must write
// them, sorted, must be the same multiset: nothing lost, added or changed.
inline std::vector<std::string> sorted_pieces(const std::string& text) {
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t lf = text.find('\n', i);
    const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    pieces.push_back(text.substr(i, end - i));
    i = end;
  }
  std::sort(pieces.begin(), pieces.end());
  return pieces;
}

inline void expect_same_lines(const std::string& input, const std::string& output) {
  std::vector<std::string> in = reference_lines(input);
  std::sort(in.begin(), in.end());
  EXPECT_TRUE(in == sorted_pieces(output)) << "output lines are not the input lines";
}

}  // namespace a_sort::testing
