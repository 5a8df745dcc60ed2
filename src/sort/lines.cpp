#include "sort/lines.hpp"

#include <algorithm>
#include <bit>

namespace a_sort {

Lines::Lines(std::string_view input, const LineEnds& line_ends, Encoding encoding)
    : input_(input),
      line_end_(line_ends.rule()),
      encoding_(encoding),
      size_bits_(std::min(32u, 64u - static_cast<unsigned>(std::bit_width(input.size())))),
      missing_line_end_(line_ends.missing()) {}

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

}  // namespace a_sort
