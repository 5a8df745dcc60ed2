// Writing the sorted lines to standard output in large writes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "lines.hpp"
#include "sort/sort.hpp"

namespace a_sort {

// Gathers lines into large writes; a line longer than the buffer goes out on its own.
class Output {
 public:
  explicit Output(std::FILE* out) : out_(out), buffer_(new char[size]) {}

  void put(std::string_view bytes) {
    if (bytes.size() > size - used_) {
      flush();
      if (bytes.size() > size) return write(bytes);
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  // Writes what is gathered and closes the stream: a full disk or a closed pipe often shows
  // only when the stream is flushed or closed.
  void close();

 private:
  void flush() {
    write({buffer_.get(), used_});
    used_ = 0;
  }

  void write(std::string_view bytes);

  std::FILE* out_;
  static constexpr std::size_t size = std::size_t{1} << 20;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// Writes the lines in their sorted order, each with its line end, and closes `out`.
// Throws Failure when the output cannot be written.
void write_all(const Lines& lines, const Sorted& sorted, Output& out);

}  // namespace a_sort
