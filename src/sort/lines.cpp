/*
 * Settles which of two encodings a line is read in, by looking its offset up among the exceptions,
 * and builds the sort's record of a line from one walk over its key.
 */
#include "sort/lines.hpp"

#include <algorithm>

namespace a_sort {

Lines::Lines(std::string_view input, const LineEnds& line_ends, Encoding encoding)
    : places_(input),
      line_end_(line_ends.rule()),
      encoding_(encoding),
      missing_line_end_(line_ends.missing()) {}

Encoding Lines::encoding_in_mixed(const char* line) const {
  const auto at = static_cast<std::size_t>(line - begin());
  // The search needs the offsets ascending, and `line` must be a line's first byte: any other
  // offset finds nothing and gets the input's encoding.
  if (!std::binary_search(other_lines_.begin(), other_lines_.end(), at)) return encoding_;
  return encoding_ == Encoding::utf8 ? Encoding::windows_1251 : Encoding::utf8;
}

LineRef Lines::first_chunks(const char* line, const char*& next, bool& other) const {
  LineRef ref;
  // A line in the other encoding is walked twice, the second walk replacing both chunks; `next` is
  // set here, so the size below must come after.
  other = read_line(line, next, [&](KeyReader& key) { read_chunks(key, ref.high, ref.low); });
  ref.place =
      place(static_cast<std::size_t>(line - begin()), static_cast<std::size_t>(next - line));
  return ref;
}

}  // namespace a_sort
