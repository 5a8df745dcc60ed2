// Writing the sorted lines to standard output in large writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "facts/line_places.hpp"
#include "failure.hpp"
#include "key/encoding.hpp"
#include "platform/threads.hpp"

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

  // Bytes gathered elsewhere: written as they stand, after what is gathered here.
  void put_block(std::string_view bytes) {
    if (bytes.empty()) return;
    written_ += bytes.size();
    flush();
    write(bytes);
  }

  // Writes what is gathered and flushes the stream, which stays open: the caller closes it
  // (a temporary file is read back first).
  void finish();

  // Where the stream is a console window, the bytes go to it as the characters they encode,
  // each line in the encoding it is read in (see LineEncoding) of an input in UTF-8 when
  // `utf8`, else in Windows-1251: the console would show the bytes in its own code page. A
  // file or a pipe gets the bytes unchanged.
  void show_in_console(bool utf8);

  // How many bytes were put so far.
  std::uint64_t written() const { return written_; }

 private:
  void flush() {
    write({buffer_.get(), used_});
    used_ = 0;
  }

  void write(std::string_view bytes);
  void write_to_console(std::string_view bytes, bool last);
  void show_lines(std::string_view lines, Encoding encoding);

  std::FILE* out_;
  const char* what_;
  std::uint64_t written_ = 0;
  std::size_t size_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool console_ = false;
  Encoding encoding_ = Encoding::windows_1251;  // the input's
  std::string line_start_;  // the start of a line the console is yet to get, held to its LF
};

// How many blocks of Output::max_size each thread of a crew holds while write_lines gathers:
// one set of blocks is gathered while the other is written.
inline constexpr std::size_t gathered_blocks = 2;

// An input's lines in the order to write them.
struct LinesToWrite {
  enum class Order {
    as_read,    // the input as it stands
    runs_back,  // the runs of lines that start at `runs`, last run first
    places,     // the lines at `places`
  };
  LinePlaces lines;                   // the input's bytes, and the lines a place names
  std::string_view missing_line_end;  // what a last line without one gets (LineEnds::missing)
  Order order = Order::as_read;
  std::span<const std::size_t> runs;
  std::span<const std::uint64_t> places;
};

// Puts the lines in their order, each with its line end. The threads of `crew` gather
// blocks of them at once, which go out in order. Throws Failure when the output cannot be
// written.
void write_lines(const LinesToWrite& lines, Output& out, Crew& crew);

// The same, and flushes `out`.
void write_all(const LinesToWrite& lines, Output& out, Crew& crew);

}  // namespace a_sort
