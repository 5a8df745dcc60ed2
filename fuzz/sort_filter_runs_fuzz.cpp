// The whole filter within a budget so small that the input goes to runs and merges: the
// fuzzer's first byte picks the budget (see small_budget), and the bytes after it stand for the
// input, as they stand or decoded into lines with long shared stems (see shaped_input.hpp).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sort_filter_harness.hpp"

namespace {

// Budgets far smaller than any system's, as the byte `b` picks them for an input of `size`
// bytes: blocks of 2 to 16 parts of it (16 bytes at least), so that the input goes to runs
// and lines outgrow blocks, yet a run costs its temporary file only a few times over; 1 to 64
// lines sorted at once; merge buffers of 16 bytes to 2 KiB, shorter than many lines; two to
// five runs merged at once, and up to three more kept before some are merged while reading.
a_sort::Budget small_budget(unsigned char b, std::size_t size) {
  a_sort::Budget budget{};
  budget.in_memory = std::max<std::size_t>(16, size / (2 + (b & 7u) * 2));
  budget.run_lines = std::size_t{1} << (b >> 3 & 3u) * 2;
  budget.merge = std::size_t{16} << ((b ^ b >> 3) & 7u);
  budget.fan_in = 2 + (b >> 5 & 3u);
  budget.open_runs = budget.fan_in + (b >> 7) * 3;
  return budget;
}

}  // namespace

// The budget byte is kept, and changed now and then, by the mutations that work on the input
// after it.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned seed) {
  if (size > 0 && seed % 16 == 15) data[0] = static_cast<std::uint8_t>(seed >> 8);
  return a_sort::testing::mutate_shaped_or_plain(data, size, max_size, seed, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string input = a_sort::testing::decode(bytes.substr(std::min<std::size_t>(1, size)));
  const auto budget_byte = static_cast<unsigned char>(size > 0 ? bytes[0] : 0);
  a_sort::testing::check_filter(input, small_budget(budget_byte, input.size()));
  return 0;
}
