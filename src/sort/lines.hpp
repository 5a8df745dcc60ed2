// The lines of an input: where each starts and ends, and the first chunks of its key.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "facts/encoding.hpp"
#include "facts/line_encodings.hpp"
#include "facts/line_ends.hpp"
#include "facts/line_feeds.hpp"
#include "facts/line_places.hpp"
#include "key/key_walk.hpp"

namespace a_sort {

// One line of the input: the first two chunks of its key (see KeyReader::next_chunk; the
// second is 0 when the key ends in the first), and where the line lies: `place` holds its
// start and size (see LinePlaces).
struct LineRef {
  std::uint64_t high;
  std::uint64_t low;
  std::uint64_t place;
};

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

// Makes a table of zeros without writing them: a large block comes zeroed from the system.
template <class T>
struct Zeroed : Uninitialized<T> {
  template <class U>
  struct rebind {
    using other = Zeroed<U>;
  };
  Zeroed() = default;
  template <class U>
  explicit Zeroed(const Zeroed<U>&) {}
  T* allocate(std::size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
};

using LineTable = std::vector<LineRef, Uninitialized<LineRef>>;

// An input's bytes, its encoding, and the rule for where its lines end. A line pasted from
// a file in the other encoding is read in that one (see LineEncoding).
class Lines {
 public:
  Lines(std::string_view input, const LineEnds& line_ends,
        Encoding encoding = Encoding::windows_1251);

  std::string_view bytes() const { return places_.bytes(); }
  const char* begin() const { return bytes().data(); }
  const char* end() const { return bytes().data() + bytes().size(); }

  // The encoding the input was decided to be in.
  Encoding encoding() const { return encoding_; }

  // Where the line that starts before `from` ends: right after its LF, or at the end.
  inline const char* after(const char* from) const;

  // The key of the line that starts at `line`, or of its bytes from `skip` on.
  KeyReader key(const char* line, std::size_t skip = 0) const {
    return KeyReader(line + skip, end(), line_end_, encoding_of(line));
  }

  // The key of the line that starts at `line`, read in `encoding`.
  KeyReader key_as(const char* line, Encoding encoding) const {
    return KeyReader(line, end(), line_end_, encoding);
  }

  // These lines, the lines that start at `starts` (in order) read in the other encoding.
  Lines reading_other_encoding_at(std::vector<std::size_t> starts) const {
    Lines lines = *this;
    lines.other_lines_ = std::move(starts);
    return lines;
  }

  // The line at `line` as own_line finds it, its key walked with `read(KeyReader&)` in the
  // encoding it is read in; `next` is set to where the next line starts. Returns whether
  // that is not the input's encoding. The walk in the input's encoding goes first, and the
  // check is told where it stopped; a line in the other encoding is walked again.
  template <class Read>
  bool read_line(const char* line, const char*& next, Read&& read) const {
    KeyReader key = key_as(line, encoding_);
    read(key);
    if (encoding_ == Encoding::windows_1251 &&
        windows_1251_by_first_byte[static_cast<unsigned char>(*line)]) {
      next = after(key.position());
      return false;
    }
    const OwnLine own = own_line(line, key.position(), end(), encoding_);
    next = own.next ? own.next : after(key.position());
    if (own.encoding == encoding_) [[likely]]
      return false;
    KeyReader again = key_as(line, own.encoding);
    read(again);
    return true;
  }

  // The encoding the line that starts at `line` is read in: the input's, but the other for a
  // line pasted in it (as found by read_line and handed to reading_other_encoding_at).
  Encoding encoding_of(const char* line) const {
    if (other_lines_.empty()) [[likely]]
      return encoding_;
    return encoding_in_mixed(line);
  }

  // Whether lines are read in more than one encoding.
  bool mixed() const { return !other_lines_.empty(); }

  // The line at `line` with its first chunks; `next` is set to where the next line starts,
  // `other` to whether it is read in the other encoding (see read_line).
  LineRef first_chunks(const char* line, const char*& next, bool& other) const;

  // The place of a line of `size` bytes at `start` (see LinePlaces).
  std::uint64_t place(std::size_t start, std::size_t size) const {
    return places_.place(start, size);
  }
  const char* start(const LineRef& line) const { return places_.start(line.place); }

  // The line, line end included (a last line may have none).
  std::string_view raw(const LineRef& line) const { return places_.raw(line.place); }

  // How a place names a line of these.
  const LinePlaces& places() const { return places_; }

  // What lines of these that end in `last` need after them (see line_end_owed).
  std::string_view line_end_owed(char last) const {
    return a_sort::line_end_owed(last, missing_line_end_);
  }
  std::string_view missing_line_end() const { return missing_line_end_; }

 private:
  Encoding encoding_in_mixed(const char* line) const;

  LinePlaces places_;
  LineEnd line_end_;  // of `line_ends`, kept beside the encoding: a key takes both
  Encoding encoding_;
  std::vector<std::size_t> other_lines_;  // where they start, in order
  std::string_view missing_line_end_;
};

inline const char* Lines::after(const char* from) const { return line_after(from, end()); }

}  // namespace a_sort
