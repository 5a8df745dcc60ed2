// The first pass over the lines of an input that comes through a pipe, made on the bytes
// already read while the rest still comes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/threads.hpp"
#include "sort/plan.hpp"
#include "streams/input.hpp"

namespace a_sort {

// All of `in`, as read_all(in, limit) reads it, and on a second thread of `crew` the first
// pass over its lines (see sort_all) as far as it got while the bytes came. `counted` is
// set to that pass, for the lines past the input's byte order mark, only when the input was
// read whole and the pass was made in the form decide_form finds for it; else it is empty.
std::unique_ptr<Input> read_counting(std::FILE* in, std::size_t limit, Crew& crew,
                                     std::optional<Counted>& counted);

}  // namespace a_sort
