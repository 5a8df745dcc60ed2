// Ties past the first chunks: runs of lines whose first two key chunks agree, ordered by the
// rest of their keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "key/key_walk.hpp"
#include "platform/threads.hpp"
#include "sort/lines.hpp"

namespace a_sort {

// Orders such runs, stably. Its tables live as long as the sort, for the many small runs a
// large input has. Ties that go on are kept on a list rather than in nested calls, so keys
// of any length use no stack. With a crew, the line by line work on a long run is shared
// out among its threads, for a run that holds most of the input while the other threads
// have nothing left to do. Its tables take up to bytes_per_line a line of the longest run,
// and at most `room` bytes: a longer run is ordered where it lies, by comparing its keys.
class DeepSort {
 public:
  explicit DeepSort(const Lines& lines, Crew* crew = nullptr, std::size_t room = SIZE_MAX)
      : lines_(lines), crew_(crew), room_(room) {}

  void operator()(LineRef* run, std::size_t n);

 private:
  // A line of a run, and where its key goes on: the rest of a reader, whose end and line end
  // are the input's and whose encoding is the run's (or, in a run of both, the line's).
  // Four words, not six: the tables of a large run of ties are fresh pages to the kernel.
  struct DeepRef {
    std::uint64_t high;
    std::uint64_t low;
    std::uint64_t place;
    const char* rest;
  };

 public:
  // A line's reference and its scratch, and a place on the list of ties that go on.
  static constexpr std::size_t bytes_per_line =
      2 * sizeof(DeepRef) + 2 * sizeof(std::pair<std::size_t, std::size_t>);

 private:
  // Calls work(part, from, to) over [0, n) in parts, the parts at once where that pays;
  // how many parts.
  template <class Work>
  unsigned in_parts(std::size_t n, Work work) const;

  const Lines& lines_;
  Crew* crew_;
  std::size_t room_;
  std::vector<DeepRef> refs_;
  std::vector<DeepRef> scratch_;
  std::vector<std::pair<std::size_t, std::size_t>> pending_;
};

}  // namespace a_sort
