// The last merge of the runs shared among threads: cut by key into slices, which threads
// merge side by side into memory while the slices before them are written.
#pragma once

#include <cstddef>
#include <vector>

#include "external/runs.hpp"
#include "facts/input_form.hpp"
#include "platform/threads.hpp"
#include "streams/output.hpp"

namespace a_sort {

// Puts the lines of all `runs` in order to `out` on the threads of `crew`, in `memory`
// bytes; the runs' files are freed as they are merged, and cannot be read again. False,
// with nothing done, where one thread would do as well: too few runs, too small an input,
// too little memory for each thread's readers. Throws Failure.
bool merge_split(const std::vector<Run>& runs, Output& out, std::size_t memory,
                 const InputForm& form, Crew& crew);

// How many merges merge_split has shared among threads in this process so far: for a test
// of what such a merge holds to tell that one ran.
std::size_t merges_shared();

}  // namespace a_sort
