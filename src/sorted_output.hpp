// A sorted input's lines as the writer takes them.
#pragma once

#include "sort/lines.hpp"
#include "sort/sort.hpp"
#include "streams/output.hpp"

namespace a_sort {

// The writer's view of `sorted`, which must outlive it, as must `lines`' input.
inline LinesToWrite to_write(const Lines& lines, const Sorted& sorted) {
  LinesToWrite out{lines.places(), lines.missing_line_end(), LinesToWrite::Order::as_read, {}, {}};
  if (sorted.form == Sorted::Form::runs_back) {
    out.order = LinesToWrite::Order::runs_back;
    out.runs = sorted.runs;
  } else if (sorted.form == Sorted::Form::table) {
    out.order = LinesToWrite::Order::places;
    out.places = sorted.lines;
  }
  return out;
}

}  // namespace a_sort
