// The LFs of a block counted in parts on the threads of a crew.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/parts.hpp"
#include "platform/threads.hpp"

namespace a_sort {

// `bytes` cut into parts, and how many LFs each holds, counted on the threads of `crew`: one
// would spend a pass over memory on it alone.
struct LineEndsByPart {
  Parts parts;
  std::vector<std::size_t> ends;
};
LineEndsByPart count_line_ends(std::string_view bytes, Crew& crew);

}  // namespace a_sort
