#include "external/memory_budget.hpp"

#include <algorithm>
#include <limits>

#include "external/merge.hpp"
#include "platform/system.hpp"
#include "sort/sort.hpp"
#include "streams/output.hpp"

namespace a_sort {
namespace {

// What the allocator keeps beside the blocks it hands out (a page of each mapped block, the
// heap's own), stdio's buffers, the first thread's bucket counts with where each bucket
// ends, and the program's other small tables.
constexpr std::size_t overhead = (std::size_t{1} << 20) + 2 * bucket_counts_bytes;

// A run's open file, unbuffered (see TempFile), and its place in the list of runs.
constexpr std::size_t run_file = std::size_t{1} << 10;

// A line of dictionary or prose is about this long: a block of such lines fits with its
// tables in one sort.
constexpr std::size_t typical_line = 24;

// The least room for a sort's tables: tens of thousands of lines a run, and a merge of 32
// runs while reading.
constexpr std::size_t least_sorting = 32 * least_run_buffer;

std::size_t less(std::size_t total, std::size_t taken) { return total > taken ? total - taken : 0; }

}  // namespace

Budget plan_budget(std::uint64_t allowed, unsigned threads) {
  const auto total = static_cast<std::size_t>(
      std::min<std::uint64_t>(allowed, std::numeric_limits<std::size_t>::max() / 2));
  Budget budget{};
  // Each thread beside the first takes its stack and its bucket counts, and with more than
  // one, each gathers blocks of output of its own: no more threads than an eighth of the
  // memory holds.
  constexpr std::size_t blocks = gathered_blocks * Output::max_size;
  constexpr std::size_t per_thread =
      thread_stack_size + thread_stack_guard + bucket_counts_bytes + blocks;
  budget.threads = static_cast<unsigned>(
      std::clamp<std::size_t>(total / 8 / per_thread, 1, std::max(threads, 1u)));
  const std::size_t crew = budget.threads > 1 ? (budget.threads - 1) * per_thread + blocks : 0;
  // Taken at every moment: the crew, what the allocator keeps, and an output buffer: that
  // of a run being written, or of the output.
  const std::size_t fixed = crew + overhead + Output::max_size;
  // The runs are merged with the block and the sort's tables gone, but with the output's
  // buffer and that of the run being merged into; each run merged holds a file open.
  const std::size_t merging = less(total, fixed + Output::max_size);
  const std::size_t files = open_files_allowed();
  budget.fan_in = std::clamp<std::size_t>(merging / (least_run_buffer + run_file), 2, 4096);
  // Beside the runs merged, the file merged into and a few the program opens now and then;
  // of few files left, half.
  budget.fan_in =
      std::min(budget.fan_in, std::max<std::size_t>(files > 32 ? files - 16 : files / 2, 2));
  budget.merge = less(merging, budget.fan_in * run_file);
  // While reading, the block and a sort's tables, or the block and a merge of half the runs
  // kept, which takes the sort's share.
  const std::size_t rest = less(total, fixed + budget.fan_in * run_file);
  budget.in_memory =
      std::max(rest / (typical_line + sort_bytes_per_line) * typical_line, std::size_t{1} << 16);
  budget.sorting = less(rest, budget.in_memory);
  // With less, runs would be so small and merged so often that the sort would never end.
  budget.run_lines = budget.sorting < least_sorting ? 0 : budget.sorting / sort_bytes_per_line;
  budget.open_runs =
      std::clamp<std::size_t>(2 * (budget.sorting / least_run_buffer), 2, budget.fan_in);
  return budget;
}

}  // namespace a_sort
