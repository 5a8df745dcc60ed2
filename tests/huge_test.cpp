// A file of 1 GiB through the program, checked like the other end-to-end cases. Opt in: it
// needs several GiB of memory and about a minute (label `huge`, test preset `huge`).
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "generated_lines.hpp"
#include "reference.hpp"
#include "same_lines.hpp"

namespace a_sort::testing {
namespace {

// Available memory in bytes, as the kernel estimates it; 0 when unknown.
std::size_t available_memory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  std::size_t kib = 0;
  std::string unit;
  while (meminfo >> name >> kib >> unit) {
    if (name == "MemAvailable:") return kib << 10;
  }
  return 0;
}

TEST(Huge, SortsAGibibyteFile) {
  constexpr std::size_t size = std::size_t{1} << 30;
  // The input, the program's copy of it with its line table, the output and the model's
  // lines and keys are all in memory at once.
  if (available_memory() < 12 * size) GTEST_SKIP() << "needs about 12 GiB of free memory";
  const std::vector<std::string> pool = generated_lines(11, 100000);
  std::mt19937 rng(12);
  std::string input;
  input.reserve(size + 1000);
  while (input.size() < size) input += pool[rng() % pool.size()] + (rng() % 4 ? "\n" : "\r\n");
  expect_sorted_run(input, reference_sort(input));
}

}  // namespace
}  // namespace a_sort::testing
