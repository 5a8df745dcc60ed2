// What a budget leaves a sort's ties, beside the tables of its lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "external/memory_budget.hpp"
#include "platform/threads.hpp"

namespace a_sort {

// The bytes a sort in memory of all of `lines` (whole lines, but for the last) may take for
// its ties, or nothing when its tables do not fit in budget.sorting. The lines are counted
// (on the threads of `crew`) only when they could be too many, and then only past the first
// `known_bytes`, which hold `known_ends` LFs.
std::optional<std::size_t> tie_room(const Budget& budget, std::string_view lines, Crew& crew,
                                    std::size_t known_bytes = 0, std::size_t known_ends = 0);

// The same for a part of at most budget.run_lines lines.
std::size_t run_tie_room(const Budget& budget, std::size_t lines);

}  // namespace a_sort
