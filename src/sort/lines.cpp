#include "sort/lines.hpp"

#include <algorithm>
#include <bit>

namespace a_sort {

Lines::Lines(std::string_view input, bool cr_lf, Encoding encoding)
    : input_(input),
      line_end_(cr_lf ? LineEnd::cr_lf : LineEnd::lf),
      encoding_(encoding),
      size_bits_(std::min(32u, 64u - static_cast<unsigned>(std::bit_width(input.size())))) {}

LineRef Lines::first_chunks(const char* line, const char*& next) const {
  KeyReader walk = key(line);
  LineRef ref;
  read_chunks(walk, ref.high, ref.low);
  // The key walk stops at the latest on the line's LF; look for it from there.
  next = after(walk.position());
  ref.place =
      place(static_cast<std::size_t>(line - begin()), static_cast<std::size_t>(next - line));
  return ref;
}

std::vector<const char*> Lines::parts(unsigned most) const {
  const std::size_t size = input_.size();
  const std::size_t count = std::clamp<std::size_t>(size / part_minimum, 1, std::max(most, 1u));
  std::vector<const char*> bounds{begin()};
  for (std::size_t i = 1; i < count; ++i) {
    bounds.push_back(std::max(bounds.back(), after(begin() + i * (size / count))));
  }
  bounds.push_back(end());
  return bounds;
}

std::string_view Lines::missing_line_end() const {
  const std::string_view first(begin(), static_cast<std::size_t>(after(begin()) - begin()));
  const bool first_cr_lf = line_end_ == LineEnd::cr_lf && first.size() >= 2 &&
                           first.back() == '\n' && first[first.size() - 2] == '\r';
  return first_cr_lf ? "\r\n" : "\n";
}

}  // namespace a_sort
