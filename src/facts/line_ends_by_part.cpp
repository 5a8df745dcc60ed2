#include "facts/line_ends_by_part.hpp"

#include <algorithm>

#include "facts/line_feeds.hpp"

namespace a_sort {

LineEndsByPart count_line_ends(std::string_view bytes, Crew& crew) {
  // Parts of a megabyte or more, up to 256, many more than threads, so that what a caller
  // searches again in one part is small; and a part for each thread of any crew.
  const std::size_t parts =
      std::max<std::size_t>(crew.size(), std::min<std::size_t>(bytes.size() >> 20, 256));
  LineEndsByPart counted{bytes.size() / parts, std::vector<std::size_t>(parts)};
  crew.share(parts, crew.size(), [&](std::size_t p, unsigned) {
    counted.ends[p] =
        count_line_ends(bytes.substr(counted.part * p, p + 1 < parts ? counted.part : bytes.npos));
  });
  return counted;
}

}  // namespace a_sort
