// The full sort of an input's lines, planned for the threads of a crew.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/parts.hpp"
#include "platform/threads.hpp"
#include "sort/lines.hpp"

namespace a_sort {

// Within a large input, below this many lines of a bucket or a run of ties, one thread
// does the work.
inline constexpr std::size_t parallel_lines_minimum = std::size_t{1} << 15;

// Lines go into buckets by the first three symbols of their keys, counted by each thread
// into a table of its own: a bucket is sorted with tables of its own, and with two symbols
// the largest of a Russian text holds some 6 % of its lines, with three 2-3 %.
inline constexpr std::size_t key_buckets = std::size_t{key_symbols} * key_symbols * key_symbols;
inline constexpr std::size_t bucket_counts_bytes = key_buckets * sizeof(std::size_t);

// Lines by their places (see Lines::place), in the order to write them.
using PlaceTable = std::vector<std::uint64_t, Uninitialized<std::uint64_t>>;

// The input cut at line ends into as many parts as it has threads for, at most `most`:
// the bounds, from lines.begin() to lines.end(). A part may be empty where one line spans
// several.
std::vector<const char*> input_parts(const Lines& lines, unsigned most);

// The first pass over the lines of an input's first `counted` bytes, made before the sort
// (as they were read): each line's bucket, in input order; where each line read in
// the other encoding than the input's starts; and places where the input may be cut into parts,
// each a count of lines and the offset of the line that follows them.
struct Counted {
  std::vector<std::uint16_t> of;
  std::vector<std::size_t> other;
  std::vector<std::pair<std::size_t, std::size_t>> cuts{{0, 0}};
  std::size_t counted = 0;
};

// Adds the first pass over the lines from `counted.counted` up to `to` (a line start, or the
// end) to `counted`.
void count_on(const Lines& lines, const char* to, Counted& counted);

// Every line in ascending order by its key, lines with equal keys in input order, sorted on
// `crew`. The ties past the first chunks take at most `tie_room` bytes (see DeepSort). The
// first pass over the lines, if given in `counted`, is not made again; it is left used up.
PlaceTable sort_all(const Lines& lines, Crew& crew, std::size_t tie_room,
                    Counted* counted = nullptr);

}  // namespace a_sort
