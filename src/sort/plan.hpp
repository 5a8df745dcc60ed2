// The full sort of an input's lines, planned for two threads.
#pragma once

#include "lines.hpp"

namespace a_sort {

// Every line in ascending order by its key, lines with equal keys in input order.
LineTable sort_all(const Lines& lines);

}  // namespace a_sort
