/*
 * Checks for existing order first, and builds a table of places only when neither order holds.
 */
#include "sort/sort.hpp"

#include "sort/plan.hpp"
#include "sort/presorted.hpp"

namespace a_sort {

Sorted sort_lines(const Lines& lines, Crew& crew, std::size_t tie_room, Counted* counted) {
  Sorted sorted;
  switch (presorted(lines, sorted.runs, crew)) {
    case Presorted::ascending:
      sorted.form = Sorted::Form::as_read;
      break;
    case Presorted::descending:
      // Runs are reversed whole, not line by line: keys b, b, a give a, b, b with both b lines in
      // input order.
      sorted.form = Sorted::Form::runs_back;
      break;
    case Presorted::neither:
      sorted.form = Sorted::Form::table;
      sorted.lines = sort_all(lines, crew, tie_room, counted);
      break;
  }
  return sorted;
}

}  // namespace a_sort
