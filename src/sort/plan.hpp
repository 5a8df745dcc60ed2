// The full sort of an input's lines, planned for two threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sort/lines.hpp"

namespace a_sort {

// When the sort takes the second thread. Below this much input a second thread costs more
// than it saves.
inline constexpr std::size_t parallel_minimum = std::size_t{1} << 20;
// And within a large input, below this many lines of a bucket or a run of ties.
inline constexpr std::size_t parallel_lines_minimum = std::size_t{1} << 15;

// Lines by their places (see Lines::place), in the order to write them.
using PlaceTable = std::vector<std::uint64_t, Uninitialized<std::uint64_t>>;

// Every line in ascending order by its key, lines with equal keys in input order. The ties
// past the first chunks take at most `tie_room` bytes (see DeepSort).
PlaceTable sort_all(const Lines& lines, std::size_t tie_room);

}  // namespace a_sort
