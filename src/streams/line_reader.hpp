// Whole lines of a stream, read through a buffer: the standard input cut into runs, and each
// run read back for the merge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "facts/line_feeds.hpp"

namespace a_sort {

// `Source` reads on: source(at, into, size) puts the stream's bytes from offset `at` into
// `into`, `size` of them, fewer only at the stream's end.
template <class Source>
class LineReader {
 public:
  // Over `buffer` of `capacity` bytes, whose first `filled` are the stream's first.
  LineReader(char* buffer, std::size_t capacity, std::size_t filled, Source source)
      : buffer_(buffer), capacity_(capacity), filled_(filled), read_(filled), source_(source) {}

  // The next line, LF included, read on for as needed; empty when it does not fit the
  // buffer (see pass_line) or nothing is left. It stays in place until the next call.
  std::string_view line() {
    std::size_t searched = begin_;
    for (;;) {
      if (const char* lf = find_lf(searched)) return take(lf);
      if (begin_ == 0 && filled_ == capacity_) return {};
      searched = filled_ - begin_;
      if (!top_up()) return {};
    }
  }

  // All the whole lines the buffer holds once it is as full as the stream allows; empty
  // when not one fits, or nothing is left.
  std::string_view lines() {
    top_up();
    const char* const lf = find_last_line_feed(buffer_ + begin_, buffer_ + filled_);
    return lf ? take(lf) : std::string_view();
  }

  // The last `bytes` of the lines handed out last (whole lines) are handed out again,
  // ahead of those after them.
  void put_back(std::size_t bytes) { begin_ -= bytes; }

  // Nothing is left to read: what the buffer holds past the lines handed out is all.
  bool at_end() const { return at_end_; }
  // That rest: at the end, a last line without a LF.
  std::string_view rest() const { return {buffer_ + begin_, filled_ - begin_}; }
  // Where the next line starts in the stream.
  std::uint64_t offset() const { return read_ - (filled_ - begin_); }

  // A line passed on in pieces: whether a LF ended it (else the stream did), the byte
  // before that LF ('\0' for none) and its size without the LF.
  struct Passed {
    bool ended = false;
    char before = '\0';
    std::uint64_t size = 0;
  };

  // Hands the next line, however long, to put(piece) in pieces, its LF with the last.
  template <class Put>
  Passed pass_line(Put&& put) {
    Passed passed;
    for (;;) {
      if (const char* lf = find_lf(begin_)) {
        if (lf != buffer_ + begin_) passed.before = lf[-1];
        passed.size += static_cast<std::size_t>(lf - (buffer_ + begin_));
        passed.ended = true;
        put(take(lf));
        return passed;
      }
      if (begin_ == filled_ && at_end_) return passed;
      put(rest());
      passed.size += filled_ - begin_;
      if (filled_ > begin_) passed.before = buffer_[filled_ - 1];
      begin_ = filled_ = 0;
      fill();
    }
  }

 private:
  const char* find_lf(std::size_t from) const {
    return find_line_feed(buffer_ + from, buffer_ + filled_);
  }

  // The bytes from the current line's start to `lf`, which become the lines handed out.
  std::string_view take(const char* lf) {
    const std::string_view taken(buffer_ + begin_,
                                 static_cast<std::size_t>(lf + 1 - buffer_) - begin_);
    begin_ += taken.size();
    return taken;
  }

  // Moves what is left of the lines to the buffer's start and reads on behind it; false
  // when nothing more came.
  bool top_up() {
    std::memmove(buffer_, buffer_ + begin_, filled_ - begin_);
    filled_ -= begin_;
    begin_ = 0;
    return fill();
  }

  bool fill() {
    if (at_end_ || filled_ == capacity_) return false;
    const std::size_t wanted = capacity_ - filled_;
    const std::size_t got = source_(read_, buffer_ + filled_, wanted);
    read_ += got;
    filled_ += got;
    at_end_ = got < wanted;
    return got > 0;
  }

  char* buffer_;
  std::size_t capacity_;
  std::size_t begin_ = 0;  // of the next line
  std::size_t filled_;
  std::uint64_t read_;  // the stream's bytes read so far
  bool at_end_ = false;
  Source source_;
};

}  // namespace a_sort
