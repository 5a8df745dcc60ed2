// The input as lines: where each starts, the bytes that decide its order, and its line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace a_sort {

// One line of the input, by where it starts; `chunk` is the first key chunk of its content.
struct LineRef {
  std::uint64_t chunk;
  std::size_t start;
};

// The line starting at `start`, line end included (a last line may have none).
std::string_view raw_line(std::string_view input, std::size_t start);

// What of a raw line takes part in the order: the raw line without its line end. With
// `cr_lf` a CR right before the LF belongs to the line end.
std::string_view line_content(std::string_view raw, bool cr_lf);

// Every line of the input, in input order.
std::vector<LineRef> index_lines(std::string_view input, bool cr_lf);

// Puts `lines` in ascending order by compare, lines with equal keys in input order.
void sort_lines(std::string_view input, std::vector<LineRef>& lines, bool cr_lf);

// The line end a last line without one gets: CR LF when the first line ended so, else LF.
std::string_view missing_line_end(std::string_view input, bool cr_lf);

}  // namespace a_sort
