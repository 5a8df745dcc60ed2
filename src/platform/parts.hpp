// Work cut into parts for the threads of a crew: the one way every split is made.
#pragma once

#include <algorithm>
#include <cstddef>

namespace a_sort {

// How much of an input in memory each thread takes at least, to sort it or write it: below
// this a thread costs more than it saves.
inline constexpr std::size_t part_minimum = std::size_t{1} << 19;

// `size` things (lines, bytes) cut into `count` parts in order, as near equal as can be: part
// p is [start(p), end(p)), the first size % count of them one longer than the rest.
class Parts {
 public:
  // Into `count` parts, one at least.
  Parts(std::size_t size, unsigned count) : size_(size), count_(std::max(count, 1u)) {}

  // As many parts of at least `least` things each as `size` makes, but no fewer than
  // `fewest` and no more than `most` (nor than `fewest`, when that is more); one at least.
  static Parts of(std::size_t size, std::size_t least, unsigned most, unsigned fewest = 1) {
    fewest = std::max(fewest, 1u);
    const std::size_t many = size / std::max<std::size_t>(least, 1);
    return {size,
            static_cast<unsigned>(std::clamp<std::size_t>(many, fewest, std::max(most, fewest)))};
  }

  std::size_t size() const { return size_; }
  unsigned count() const { return count_; }
  std::size_t start(unsigned p) const {
    return size_ / count_ * p + std::min<std::size_t>(p, size_ % count_);
  }
  std::size_t end(unsigned p) const { return start(p + 1); }

 private:
  std::size_t size_;
  unsigned count_;
};

}  // namespace a_sort
