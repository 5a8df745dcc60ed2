// How much memory the program may use, decided from what the system allows, and how a sort
// too large for it is cut to fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/threads.hpp"

namespace a_sort {

// The bytes this process may still use: the least of its address-space and data limits
// (less what it holds now), its control group's memory limit (less an eighth, for the page
// cache its files take, and less what the process holds now), and the machine's memory.
std::uint64_t memory_allowed();

// The least memory limit of this process's control group and the groups above it, or the
// largest value where there is none.
std::uint64_t control_group_limit();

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

// `bytes` cut into parts, and how many LFs each holds, counted on the threads of `crew`: one
// would spend a pass over memory on it alone.
struct LineEndsByPart {
  std::size_t part = 0;  // each part's size, but the last, which takes the rest
  std::vector<std::size_t> ends;
};
LineEndsByPart count_line_ends(std::string_view bytes, Crew& crew);

// The bytes a sort in memory of all of `lines` (whole lines, but for the last) may take for
// its ties, or nothing when its tables do not fit in budget.sorting. The lines are counted
// (on the threads of `crew`) only when they could be too many, and then only past the first
// `known_bytes`, which hold `known_ends` LFs.
std::optional<std::size_t> tie_room(const Budget& budget, std::string_view lines, Crew& crew,
                                    std::size_t known_bytes = 0, std::size_t known_ends = 0);

// The same for a part of at most budget.run_lines lines.
std::size_t run_tie_room(const Budget& budget, std::size_t lines);

}  // namespace a_sort
