// Checks of the program's output: the exact bytes, and that it holds the input's lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reference.hpp"
#include "run_program.hpp"

namespace a_sort::testing {

// The output, split after each LF, must be `lines` (the input's lines as the program must
// write them) as a multiset: nothing lost, added or changed. It begins with `mark`, the
// input's byte order mark, if any.
inline void expect_same_lines(const std::vector<std::string>& lines, const std::string& output,
                              const std::string& mark) {
  std::unordered_map<std::string_view, std::ptrdiff_t> surplus;
  for (const std::string& line : lines) --surplus[line];
  EXPECT_EQ(output.compare(0, mark.size(), mark), 0) << "no byte order mark first";
  for (std::size_t i = mark.size(); i < output.size();) {
    const std::size_t lf = output.find('\n', i);
    const std::size_t end = lf == std::string::npos ? output.size() : lf + 1;
    ++surplus[std::string_view(output).substr(i, end - i)];
    i = end;
  }
  const bool same = std::all_of(surplus.begin(), surplus.end(),
                                [](const auto& piece) { return piece.second == 0; });
  EXPECT_TRUE(same) << "output lines are not the input lines";
}

inline void expect_same_lines(const std::string& input, const std::string& output) {
  expect_same_lines(reference_lines(input), output, reference_bom(input));
}

// Runs the program on `input`: it must succeed silently and write exactly `expected`, which
// must hold the input's lines.
inline void expect_sorted_run(const std::string& input, const std::string& expected) {
  const Result r = run_program({input});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == expected) << "output differs (" << r.out.size() << " bytes, expected "
                                 << expected.size() << ")";
  expect_same_lines(input, r.out);
}

}  // namespace a_sort::testing
