// Sorted runs merged into one order: by key, and on equal keys the earlier run's line first,
// which is the earlier line of the input.
#pragma once

#include <cstddef>
#include <vector>

#include "external/runs.hpp"
#include "facts/input_form.hpp"
#include "platform/threads.hpp"
#include "streams/output.hpp"

namespace a_sort {

// The buffer of each run being merged: the merge's memory shared among its runs, within
// these bounds. The least sets how many runs one merge may take (see plan_budget).
inline constexpr std::size_t least_run_buffer = std::size_t{64} << 10;
inline constexpr std::size_t most_run_buffer = std::size_t{4} << 20;

// Merges neighbouring runs of `runs` into one, window by window, until at most `count` are
// left. Each window is small beside the whole, so the temporary files never hold much more
// than the input. `memory` bytes go to the buffers. Throws Failure.
void merge_down(std::vector<Run>& runs, std::size_t count, std::size_t memory,
                const InputForm& form);

// Where the `width` neighbouring runs of `runs` that hold the fewest bytes start (the first
// such, of several); their bytes go to `bytes`.
std::size_t fewest_bytes(const std::vector<Run>& runs, std::size_t width,
                         std::uint64_t* bytes = nullptr);

// Merges runs [from, from + width) of `runs` into one, a level above the highest of them,
// with `memory` bytes for the buffers. Throws Failure.
void merge_window(std::vector<Run>& runs, std::size_t from, std::size_t width, std::size_t memory,
                  const InputForm& form);

// Puts the lines of all `runs` in order to `out`, merging first in passes if there are more
// than budget.fan_in, the last merge on the threads of `crew`; the runs are used up. Throws
// Failure.
void merge_all(std::vector<Run>& runs, Output& out, const Budget& budget, const InputForm& form,
               Crew& crew);

}  // namespace a_sort
