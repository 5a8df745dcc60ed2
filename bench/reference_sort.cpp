// a_sort_reference: the test suite's model of the filter as a program, so the benchmark can
// check a_sort's output on large inputs against a sort that shares none of its line code.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "reference.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
  const std::string out = a_sort::testing::reference_sort(input);
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::perror("a_sort_reference: cannot write standard output");
    return 2;
  }
  return 0;
}
