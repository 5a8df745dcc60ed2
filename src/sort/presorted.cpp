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

Presorted presorted(const Lines& lines, std::vector<std::size_t>& runs, Crew& crew) {
  if (lines.begin() == lines.end()) return Presorted::ascending;
  // A part for each thread, and the two lines where each meets the next.
  const std::vector<const char*> bounds = input_parts(lines, crew.size());
  const auto count = static_cast<unsigned>(bounds.size() - 1);
  std::atomic<bool> neither{false};
  std::vector<PartOrder> parts(count);
  crew.each(count, [&](unsigned p) {
    if (bounds[p] != bounds[p + 1]) parts[p] = part_order(lines, bounds[p], bounds[p + 1], neither);
  });
  if (neither.load()) return Presorted::neither;
  bool ascending = true;
  bool descending = true;
  const PartOrder* before = nullptr;
  for (unsigned p = 0; p < count; ++p) {
    if (bounds[p] == bounds[p + 1]) continue;
    PartOrder& part = parts[p];
    ascending = ascending && part.ascending;
    descending = descending && part.descending;
    if (before) {
      const int order = compare_lines(lines, before->last, part.first);
      ascending = ascending && order <= 0;
      descending = descending && order >= 0;
      if (order > 0) runs.push_back(static_cast<std::size_t>(bounds[p] - lines.begin()));
    }
    runs.insert(runs.end(), part.descents.begin(), part.descents.end());
    std::vector<std::size_t>().swap(part.descents);
    before = &part;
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
