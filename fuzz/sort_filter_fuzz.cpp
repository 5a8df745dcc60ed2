// The fuzzer's bytes, as they stand or decoded into lines with long shared stems (see
// shaped_input.hpp), through the whole filter within the system's budget: an input this small
// is sorted in memory (sort_filter_runs_fuzz.cpp goes to runs and merges).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sort_filter_harness.hpp"

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned seed) {
  return a_sort::testing::mutate_shaped_or_plain(data, size, max_size, seed, 0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // What main's call works out from the system's limits for every run, once.
  static const a_sort::Budget system_budget = a_sort::plan_budget(a_sort::memory_allowed());
  std::string input =
      a_sort::testing::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  a_sort::testing::check_filter(input, system_budget);
  return 0;
}
