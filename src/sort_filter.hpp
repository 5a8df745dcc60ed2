// The whole filter over given streams, so that tests and fuzzing run the code `main` runs.
#pragma once

#include <cstdio>

namespace a_sort {

// Reads all of `in`, writes its lines to `out` in collation order and closes `out`.
// Returns the exit status: 0, or 2 after one line on `err` saying what failed.
int sort_filter(std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace a_sort
