// How a sort is cut to fit the memory the program may use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace a_sort {

// The parts of an account of memory. The block holds the input or the lines being cut into
// runs; beside it, a sort in memory takes sort_bytes_per_line a line, and what is left of
// `sorting` goes to its ties past the first chunks. The fields left at their defaults make
// an account without limit beside its block.
struct Budget {
  std::size_t in_memory;           // the largest block read: the largest input sorted in memory
  std::size_t run_lines;           // the most lines sorted at once for one run; 0: too few for runs
  std::size_t merge;               // bytes for the buffers of the runs being merged
  std::size_t fan_in;              // the most runs merged at once
  std::size_t open_runs;           // the most runs kept before some are merged while reading
  std::size_t sorting = SIZE_MAX;  // bytes for a sort's tables beside the block
  unsigned threads = 1;            // the threads the sort may run, each charged its share
};

// The budget of `allowed` bytes for a sort on up to `threads` threads (fewer where each
// one's share would take much of the memory): the block, the tables of a sort, the output's
// buffers, the merge's buffers and files, the thread stacks and what the allocator keeps
// beside the blocks it hands out, all within `allowed` at every moment.
Budget plan_budget(std::uint64_t allowed, unsigned threads = 2);

}  // namespace a_sort
