// How much memory the process may use: its limits, its control groups' and the machine's.
#pragma once

#include <cstdint>

namespace a_sort {

// The bytes this process may still use: the least of its address-space and data limits
// (less what it holds now), its control group's memory limit (less an eighth, for the page
// cache its files take, and less what the process holds now), and the machine's memory.
std::uint64_t memory_allowed();

// The least memory limit of this process's control group and the groups above it, or the
// largest value where there is none.
std::uint64_t control_group_limit();

}  // namespace a_sort
