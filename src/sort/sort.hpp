// The order to write an input's lines in: ascending by key, lines with equal keys in input
// order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/threads.hpp"
#include "sort/lines.hpp"
#include "sort/plan.hpp"

namespace a_sort {

// What the sort of an input holds at most for each of its lines: the table of their places,
// and the chunks of a bucket's lines with their scratch, where a bucket may hold every line.
// The table of an input found in reverse order is smaller, and so are the bucket counts
// and the bucket of each line, which come and go before the chunks.
inline constexpr std::size_t sort_bytes_per_line = sizeof(std::uint64_t) + 2 * sizeof(LineRef);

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

// At most sort_bytes_per_line a line beside the input, and `tie_room` bytes more for lines
// that tie past their first chunks. Every step that looks at every line is shared out among
// the threads of `crew`. The first pass over the lines, if given in `counted` (see sort_all),
// is not made again.
Sorted sort_lines(const Lines& lines, Crew& crew, std::size_t tie_room = SIZE_MAX,
                  Counted* counted = nullptr);

}  // namespace a_sort
