// The order to write an input's lines in: ascending by key, lines with equal keys in input
// order.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/threads.hpp"
#include "sort/lines.hpp"
#include "sort/plan.hpp"

namespace a_sort {

// An input already in order, or in reverse order, is found so by comparing neighbours and
// costs no sort and no table of its lines.
struct Sorted {
  enum class Form {
    as_read,    // the input as it stands
    runs_back,  // the runs of lines with equal keys that start at `runs`, last run first
    table,      // the lines at the places of `lines`
  };
  Form form = Form::as_read;
  std::vector<std::size_t> runs;
  PlaceTable lines;
};

// Every step that looks at every line is shared out among the threads of `crew`.
Sorted sort_lines(const Lines& lines, Crew& crew);

}  // namespace a_sort
