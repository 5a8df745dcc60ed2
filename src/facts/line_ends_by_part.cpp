#include "facts/line_ends_by_part.hpp"

#include <algorithm>

#include "facts/line_feeds.hpp"

namespace a_sort {

LineEndsByPart count_line_ends(std::string_view bytes, Crew& crew) {
  // Parts of a megabyte or more, up to 256, many more than threads, so that what a caller
  // searches again in one part is small; and a part for each thread of any crew.
  const Parts parts = Parts::of(bytes.size(), std::size_t{1} << 20, 256, crew.size());
  LineEndsByPart counted{parts, std::vector<std::size_t>(parts.count())};
  crew.share(parts.count(), crew.size(), [&](std::size_t p, unsigned) {
    const auto part = static_cast<unsigned>(p);
    counted.ends[p] =
        count_line_ends(bytes.substr(parts.start(part), parts.end(part) - parts.start(part)));
  });
  return counted;
}

}  // namespace a_sort
