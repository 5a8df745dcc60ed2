// The input as lines: where each starts, the first part of its key, and its order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace a_sort {

// One line of the input: the first two chunks of its key (see KeyReader::next_chunk; the
// second is 0 when the key ends in the first), and where the line lies: `place` holds its
// start in the high bits, so ordering by place is input order, and its raw size in the low
// bits (see place_of).
struct LineRef {
  std::uint64_t high;
  std::uint64_t low;
  std::uint64_t place;
};

// The place of a line in an input of `input_size` bytes. The start takes the bits the input's
// size needs and the size the rest, all it can need in an input below 4 GiB; a size too large
// for them is left to be measured again.
std::uint64_t place_of(std::size_t start, std::size_t size, std::size_t input_size);
std::size_t line_start(std::string_view input, const LineRef& line);

// Makes a table's elements without setting them: each is written before it is read.
template <class T>
struct Uninitialized : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Uninitialized<U>;
  };
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
};

using LineTable = std::vector<LineRef, Uninitialized<LineRef>>;

// The line, line end included (a last line may have none).
std::string_view raw_line(std::string_view input, const LineRef& line);

// The order to write the lines in. An input already in order, or in reverse order, is
// found so by comparing neighbours and costs no sort and no table of its lines.
struct Sorted {
  enum class Form {
    as_read,    // the input as it stands
    runs_back,  // the runs of lines with equal keys that start at `runs`, last run first
    table,      // the lines of `lines`
  };
  Form form = Form::as_read;
  std::vector<std::size_t> runs;
  LineTable lines;
};

// Every line of the input in ascending order by compare, lines with equal keys in input
// order. With `cr_lf` a CR right before a LF belongs to the line end, else to the line.
Sorted sort_lines(std::string_view input, bool cr_lf);

// The line end a last line without one gets: CR LF when the first line ended so, else LF.
std::string_view missing_line_end(std::string_view input, bool cr_lf);

}  // namespace a_sort
