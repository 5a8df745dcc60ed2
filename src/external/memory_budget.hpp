// How much memory the program may use, decided from what the system allows, and how a sort
// too large for it is cut to fit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace a_sort {

// The bytes this process may still use: the least of its address-space and data limits
// (less what it holds now), its control group's memory limit, and the machine's memory.
std::uint64_t memory_allowed();

struct Budget {
  std::size_t in_memory;  // the largest input sorted in memory; also the block of a run
  std::size_t run_lines;  // the most lines sorted at once for one run
  std::size_t merge;      // bytes for the buffers of the runs being merged
  std::size_t fan_in;     // the most runs merged at once
  std::size_t open_runs;  // the most runs kept before some are merged while reading
};

// The budget for `allowed` bytes. The in-memory sort peaks at about 2.2 times its input (the
// input, 24 bytes a line for its table, a scratch table as large as the largest bucket).
Budget plan_budget(std::uint64_t allowed);

}  // namespace a_sort
