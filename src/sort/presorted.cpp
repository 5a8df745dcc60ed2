#include "sort/presorted.hpp"

namespace a_sort {
namespace {

// The order of two lines: by their first chunks, and past them by the rest of their keys.
int compare_lines(const Lines& lines, const LineRef& a, const LineRef& b) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  if (a.low != b.low) return a.low < b.low ? -1 : 1;
  if (!(a.low & 1)) return 0;
  return compare(lines.key(lines.start(a)), lines.key(lines.start(b)));
}

}  // namespace

Presorted presorted(const Lines& lines, std::vector<std::size_t>& runs) {
  bool ascending = true;
  bool descending = true;
  LineRef previous{};
  for (const char* line = lines.begin(); line != lines.end();) {
    const char* const start = line;
    const LineRef current = lines.first_chunks(line, line);
    if (start != lines.begin()) {
      const int order = compare_lines(lines, previous, current);
      ascending = ascending && order <= 0;
      descending = descending && order >= 0;
      if (!ascending && !descending) {
        std::vector<std::size_t>().swap(runs);
        return Presorted::neither;
      }
      if (order > 0) {
        if (runs.empty()) runs.push_back(0);
        runs.push_back(static_cast<std::size_t>(start - lines.begin()));
      }
    }
    previous = current;
  }
  return ascending ? Presorted::ascending : Presorted::descending;
}

}  // namespace a_sort
