// The full sort of an input's lines, planned for the threads of a crew.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/crew.hpp"
#include "sort/lines.hpp"

namespace a_sort {

// Lines by their places (see Lines::place), in the order to write them.
using PlaceTable = std::vector<std::uint64_t, Uninitialized<std::uint64_t>>;

// Every line in ascending order by its key, lines with equal keys in input order.
PlaceTable sort_all(const Lines& lines, Crew& crew);

}  // namespace a_sort
