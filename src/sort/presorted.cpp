#include "sort/presorted.hpp"

#include <atomic>

#include "platform/threads.hpp"
#include "sort/plan.hpp"

namespace a_sort {
namespace {

// A line with its first chunks, and the encoding it is read in.
struct ReadLine {
  LineRef ref;
  Encoding encoding;
};

// The line at `line`; `next` is set to where the next one starts.
ReadLine read_line(const Lines& lines, const char* line, const char*& next) {
  bool windows_1251 = false;
  const LineRef ref = lines.first_chunks(line, next, windows_1251);
  return {ref, windows_1251 ? Encoding::windows_1251 : lines.encoding_of(line)};
}

// The order of two lines: by their first chunks, and past them by the rest of their keys.
int compare_lines(const Lines& lines, const ReadLine& a, const ReadLine& b) {
  return compare_chunks_first(a.ref.high, a.ref.low, b.ref.high, b.ref.low, [&] {
    return compare(lines.key_as(lines.start(a.ref), a.encoding),
                   lines.key_as(lines.start(b.ref), b.encoding));
  });
}

// The order of the lines of one part of the input.
struct PartOrder {
  bool ascending = true;
  bool descending = true;
  std::vector<std::size_t> descents;  // where each line that goes below the one before starts
  ReadLine first{};
  ReadLine last{};
};

// Walks the lines of [line, end) (at least one) until they are in neither order, or until
// `neither` says the input as a whole is not.
PartOrder part_order(const Lines& lines, const char* line, const char* end,
                     std::atomic<bool>& neither) {
  PartOrder part;
  part.first = part.last = read_line(lines, line, line);
  while (line != end) {
    if (neither.load(std::memory_order_relaxed)) break;
    const char* const start = line;
    const ReadLine current = read_line(lines, line, line);
    const int order = compare_lines(lines, part.last, current);
    part.ascending = part.ascending && order <= 0;
    part.descending = part.descending && order >= 0;
    if (!part.ascending && !part.descending) {
      neither.store(true, std::memory_order_relaxed);
      break;
    }
    if (order > 0) part.descents.push_back(static_cast<std::size_t>(start - lines.begin()));
    part.last = current;
  }
  return part;
}

}  // namespace

Presorted presorted(const Lines& lines, std::vector<std::size_t>& runs) {
  if (lines.begin() == lines.end()) return Presorted::ascending;
  // Two halves, each on a thread of its own where the input is large, and the two lines
  // where they meet.
  const std::size_t size = lines.bytes().size();
  const char* const middle =
      size >= parallel_minimum ? lines.after(lines.begin() + size / 2) : lines.end();
  std::atomic<bool> neither{false};
  PartOrder first;
  PartOrder second;
  run_both([&] { first = part_order(lines, lines.begin(), middle, neither); },
           [&] {
             if (middle != lines.end()) second = part_order(lines, middle, lines.end(), neither);
           },
           middle != lines.end());
  if (neither.load()) return Presorted::neither;
  bool ascending = first.ascending;
  bool descending = first.descending;
  runs = std::move(first.descents);
  if (middle != lines.end()) {
    const int order = compare_lines(lines, first.last, second.first);
    ascending = ascending && second.ascending && order <= 0;
    descending = descending && second.descending && order >= 0;
    if (order > 0) runs.push_back(static_cast<std::size_t>(middle - lines.begin()));
    runs.insert(runs.end(), second.descents.begin(), second.descents.end());
  }
  if (!ascending && !descending) {
    std::vector<std::size_t>().swap(runs);
    return Presorted::neither;
  }
  if (ascending) return Presorted::ascending;
  // Each run of lines with equal keys starts at a descent, the first at the input's start.
  runs.insert(runs.begin(), 0);
  return Presorted::descending;
}

}  // namespace a_sort
