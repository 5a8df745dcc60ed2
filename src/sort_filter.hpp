// The whole filter over given streams, so that tests and fuzzing run the code `main` runs.
#pragma once

#include <cstdio>

#include "external/memory_budget.hpp"

namespace a_sort {

// Reads all of `in`, writes its lines to `out` in collation order and closes `out`.
// Returns the exit status: 0, or 2 after one line on `err` saying what failed.
int sort_filter(std::FILE* in, std::FILE* out, std::FILE* err);

// The same within `budget` rather than the one the system's memory allows, on the
// budget's threads rather than as many as the process has CPUs.
int sort_filter(std::FILE* in, std::FILE* out, std::FILE* err, const Budget& budget);

}  // namespace a_sort
