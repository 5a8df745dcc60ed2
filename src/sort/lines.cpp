#include "sort/lines.hpp"

#include <bit>

#include "facts/line_encodings.hpp"

namespace a_sort {

Lines::Lines(std::string_view input, bool cr_lf, Encoding encoding)
    : input_(input),
      line_end_(cr_lf ? LineEnd::cr_lf : LineEnd::lf),
      encoding_(encoding),
      size_bits_(std::min(32u, 64u - static_cast<unsigned>(std::bit_width(input.size())))) {
  if (encoding == Encoding::utf8) windows_1251_lines_ = ill_formed_lines(input);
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

std::string_view Lines::missing_line_end() const {
  const std::string_view first(begin(), static_cast<std::size_t>(after(begin()) - begin()));
  const bool first_cr_lf = line_end_ == LineEnd::cr_lf && first.size() >= 2 &&
                           first.back() == '\n' && first[first.size() - 2] == '\r';
  return first_cr_lf ? "\r\n" : "\n";
}

}  // namespace a_sort
