#include "external/tie_room.hpp"

#include <numeric>
#include <vector>

#include "facts/line_ends_by_part.hpp"
#include "sort/sort.hpp"

namespace a_sort {

std::optional<std::size_t> tie_room(const Budget& budget, std::string_view whole, Crew& crew,
                                    std::size_t known_bytes, std::size_t known_ends) {
  const std::size_t most = budget.sorting / sort_bytes_per_line;
  // At most a line a byte, and one more for a last line without its line end.
  std::size_t count = whole.size() + 1;
  if (count > most) {
    const std::vector<std::size_t> ends = count_line_ends(whole.substr(known_bytes), crew).ends;
    count = std::accumulate(ends.begin(), ends.end(), known_ends + 1);
  }
  if (count > most) return std::nullopt;
  return budget.sorting - count * sort_bytes_per_line;
}

std::size_t run_tie_room(const Budget& budget, std::size_t lines) {
  return lines <= budget.sorting / sort_bytes_per_line
             ? budget.sorting - lines * sort_bytes_per_line
             : 0;
}

}  // namespace a_sort
