// Writing the sorted lines to standard output in large writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "failure.hpp"
#include "sort/lines.hpp"
#include "sort/sort.hpp"

namespace a_sort {

// Gathers lines into large writes; a line longer than the buffer goes out on its own. A
// failed write throws Failure{what, errno}.
class Output {
 public:
  // The most its buffer holds.
  static constexpr std::size_t max_size = std::size_t{1} << 20;

  // `most` bounds the buffer where the output is known to be small: the bytes of a small
  // input, and a line end.
  explicit Output(std::FILE* out, const char* what = cannot_write, std::size_t most = max_size)
      : out_(out), what_(what), size_(std::min(most, max_size)), buffer_(new char[size_]) {}

  void put(std::string_view bytes) {
    if (bytes.empty()) return;  // an empty view may have no data, which memcpy must not get
    written_ += bytes.size();
    if (bytes.size() > size_ - used_) {
      flush();
      if (bytes.size() > size_) return write(bytes);
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  // Writes what is gathered and flushes the stream, which stays open: the caller closes it
  // (a temporary file is read back first).
  void finish();

  // How many bytes were put so far.
  std::uint64_t written() const { return written_; }

 private:
  void flush() {
    write({buffer_.get(), used_});
    used_ = 0;
  }

  void write(std::string_view bytes);

  std::FILE* out_;
  const char* what_;
  std::uint64_t written_ = 0;
  std::size_t size_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// Puts the lines in their sorted order, each with its line end (a last line without one gets
// the input's: see LineEnds::missing). Throws Failure when the output cannot be written.
void write_lines(const Lines& lines, const Sorted& sorted, Output& out);

// The same, and flushes `out`.
void write_all(const Lines& lines, const Sorted& sorted, Output& out);

}  // namespace a_sort
