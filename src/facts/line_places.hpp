// Where each line of an input lies, in one number.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "facts/line_feeds.hpp"

namespace a_sort {

// A line's place holds its start in the high bits, so ordering by place is input order,
// and its raw size in the low bits. The start takes the bits the input's size needs and
// the size the rest, all it can need in an input below 4 GiB; a size too large for them is
// left to be measured again.
class LinePlaces {
 public:
  explicit LinePlaces(std::string_view input)
      : input_(input),
        size_bits_(std::min(32u, 64u - static_cast<unsigned>(std::bit_width(input.size())))) {}

  std::string_view bytes() const { return input_; }

  // The place of a line of `size` bytes at `start`.
  std::uint64_t place(std::size_t start, std::size_t size) const {
    return std::uint64_t{start} << size_bits_ | std::min<std::uint64_t>(size, size_mask());
  }
  const char* start(std::uint64_t place) const {
    return input_.data() + static_cast<std::size_t>(place >> size_bits_);
  }

  // The line, line end included (a last line may have none).
  std::string_view raw(std::uint64_t place) const {
    const char* const from = start(place);
    const auto size = static_cast<std::size_t>(place & size_mask());
    if (size != size_mask()) return {from, size};
    const char* const end = input_.data() + input_.size();
    return {from, static_cast<std::size_t>(line_after(from, end) - from)};
  }

 private:
  std::uint64_t size_mask() const { return (std::uint64_t{1} << size_bits_) - 1; }

  std::string_view input_;
  unsigned size_bits_;  // the low bits of a place, which hold the size
};

}  // namespace a_sort
