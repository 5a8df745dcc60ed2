// The input as lines: where each starts, the first part of its key, and its order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace a_sort {

// One line of the input: the first two chunks of its key (see KeyReader::next_chunk; the
// second is 0 when the key ends in the first), and where the line lies. `place` holds the
// start in its high bits, so ordering by place is input order, and the raw size in its low
// 16 bits when that fits (long lines are measured again when needed).
struct LineRef {
  std::uint64_t high;
  std::uint64_t low;
  std::uint64_t place;

  static constexpr std::uint64_t size_bits = 16;
  static constexpr std::uint64_t long_line = (std::uint64_t{1} << size_bits) - 1;
  std::size_t start() const { return static_cast<std::size_t>(place >> size_bits); }
};

// The line starting at `start`, line end included (a last line may have none).
std::string_view raw_line(std::string_view input, std::size_t start);
std::string_view raw_line(std::string_view input, const LineRef& line);

// Every line of the input, in input order. With `cr_lf` a CR right before a LF belongs to
// the line end, else to the line.
std::vector<LineRef> index_lines(std::string_view input, bool cr_lf);

// Puts `lines` in ascending order by compare, lines with equal keys in input order.
void sort_lines(std::string_view input, std::vector<LineRef>& lines, bool cr_lf);

// The line end a last line without one gets: CR LF when the first line ended so, else LF.
std::string_view missing_line_end(std::string_view input, bool cr_lf);

}  // namespace a_sort
