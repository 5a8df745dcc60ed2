// Input already in order, or in reverse order, found by comparing neighbours.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/threads.hpp"
#include "sort/lines.hpp"

namespace a_sort {

enum class Presorted { ascending, descending, neither };

// Compares neighbours until the lines are seen to be in neither order, which for most input
// is within its first few lines. From the first descent on, `runs` gathers where each run of
// lines with equal keys starts, to write them last run first if they descend to the end.
// The input is looked at in a part for each thread of `crew`.
Presorted presorted(const Lines& lines, std::vector<std::size_t>& runs, Crew& crew);

}  // namespace a_sort
