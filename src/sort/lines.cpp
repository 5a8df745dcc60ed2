#include "sort/lines.hpp"

#include <bit>

#include "facts/line_encodings.hpp"

namespace a_sort {

Lines::Lines(std::string_view input, const LineEnds& line_ends, Encoding encoding)
    : input_(input),
      line_end_(line_ends.rule()),
      encoding_(encoding),
      size_bits_(std::min(32u, 64u - static_cast<unsigned>(std::bit_width(input.size())))),
      missing_line_end_(line_ends.missing()) {
  if (encoding == Encoding::utf8) windows_1251_lines_ = ill_formed_lines(input);
}

Encoding Lines::encoding_in_mixed(const char* line) const {
  const auto at = static_cast<std::size_t>(line - begin());
  return std::binary_search(windows_1251_lines_.begin(), windows_1251_lines_.end(), at)
             ? Encoding::windows_1251
             : encoding_;
}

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
