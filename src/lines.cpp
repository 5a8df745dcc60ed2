#include "lines.hpp"

#include <bit>
#include <cstring>

namespace a_sort {

Lines::Lines(std::string_view input, bool cr_lf)
    : input_(input),
      line_end_(cr_lf ? LineEnd::cr_lf : LineEnd::lf),
      size_bits_(std::min(32u, 64u - static_cast<unsigned>(std::bit_width(input.size())))) {}

// A line's LF is mostly a few bytes on: look eight bytes at a time before calling on the
// library.
const char* Lines::after(const char* from) const {
  const char* const last = end();
  if (from == last) return last;
  constexpr std::uint64_t ones = 0x0101010101010101u;
  for (int step = 0; step < 4 && last - from >= 8; ++step, from += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, from, 8);
    word ^= ones * '\n';
    // The top bit of each byte that is 0 in `word`, and of no other.
    const std::uint64_t zero = ~(((word & ~(ones << 7)) + ~(ones << 7)) | word) & (ones << 7);
    if (zero != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(zero)
                                                                 : std::countl_zero(zero);
      return from + bit / 8 + 1;
    }
  }
  const auto* lf =
      static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(last - from)));
  return lf ? lf + 1 : last;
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
