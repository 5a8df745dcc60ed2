// Reading sorted runs back: a run, or a part of one, line by line with each line's key, and
// a tournament that picks the next line of several.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "external/runs.hpp"
#include "facts/input_form.hpp"
#include "facts/line_encodings.hpp"
#include "key/key_walk.hpp"
#include "streams/line_reader.hpp"
#include "streams/output.hpp"

namespace a_sort {

// The bytes of a line in a run's file, read in pieces: for a line longer than a reader's
// buffer.
class FileLine {
 public:
  // The bytes of `file` before `end`, holding lines that end by `line_end`.
  FileLine(const TempFile& file, std::uint64_t end, LineEnd line_end)
      : file_(file), end_(end), line_end_(line_end) {}

  std::uint64_t end() const { return end_; }
  LineEnd line_end() const { return line_end_; }

  // The byte at `at`, below end(); 0, which ends any key, where the file holds none.
  unsigned char operator[](std::uint64_t at) {
    if (at < from_ || at >= from_ + got_) {
      from_ = at;
      got_ =
          file_.read(at, buffer_,
                     static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer_, end_ - at)));
      if (got_ == 0) return 0;
    }
    return static_cast<unsigned char>(buffer_[at - from_]);
  }

 private:
  const TempFile& file_;
  std::uint64_t end_;
  LineEnd line_end_;
  std::uint64_t from_ = 0;  // the file offset of buffer_[0]
  std::size_t got_ = 0;
  char buffer_[4096];
};

// A place in a FileLine, for the key walk.
struct FileCursor {
  FileLine* line;
  std::uint64_t at;

  bool exhausted() const { return at >= line->end(); }
  bool holds(std::size_t n) const { return line->end() - std::min(at, line->end()) >= n; }
  unsigned char operator[](std::size_t i) const { return (*line)[at + i]; }
  void advance(std::size_t n) { at += n; }
  bool ends_here() const { return detail::line_ends_at(*this, line->line_end()); }
};

// The key of a line read from the file: the same key bytes as KeyReader yields for the line
// in memory.
class FileKey {
 public:
  FileKey(const TempFile& file, std::uint64_t at, std::uint64_t end, LineEnd line_end,
          Encoding encoding)
      : line_(file, end, line_end), at_{&line_, at}, encoding_(encoding) {}
  FileKey(const FileKey&) = delete;
  FileKey& operator=(const FileKey&) = delete;

  unsigned char next() { return next_key_byte(at_, encoding_); }

 private:
  FileLine line_;
  FileCursor at_;
  Encoding encoding_;
};

// The encoding the line at `at` in `file`, whose bytes end at `end` at the latest, is read
// in, in an input decided as `input` (see LineEncoding): for a line longer than a reader's
// buffer.
Encoding encoding_in_file(const TempFile& file, std::uint64_t at, std::uint64_t end,
                          Encoding input);

// The bytes [begin, end) of a run's file as a stream for LineReader.
struct RunFile {
  const TempFile* file;
  std::uint64_t begin;
  std::uint64_t end;
  std::size_t operator()(std::uint64_t at, char* into, std::size_t size) const {
    at += begin;
    if (at >= end) return 0;
    return file->read(at, into, static_cast<std::size_t>(std::min<std::uint64_t>(size, end - at)));
  }
};

// Reads a run line by line through a buffer of its own: the lines from byte `begin` (where
// one starts) to byte `end` (where one ends, or the run's end).
class RunReader {
 public:
  RunReader(const Run& run, std::size_t buffer, const InputForm& form, std::uint64_t begin = 0,
            std::uint64_t end = Run::nowhere)
      : RunReader(run, std::unique_ptr<char[]>(new char[buffer]), nullptr, buffer, form, begin,
                  end) {}

  // The same through `size` bytes at `buffer`, which stay the caller's.
  RunReader(const Run& run, char* buffer, std::size_t size, const InputForm& form,
            std::uint64_t begin, std::uint64_t end)
      : RunReader(run, nullptr, buffer, size, form, begin, end) {}

  bool done() const { return done_; }
  bool whole() const { return !line_.empty(); }
  std::uint64_t high() const { return high_; }
  std::uint64_t low() const { return low_; }
  bool unterminated() const { return offset_ == run_.unterminated_at; }
  std::uint64_t offset() const { return offset_; }  // of the line in the run
  const Run& run() const { return run_; }

  // The key of a whole line.
  KeyReader key() const {
    const std::string_view line = whole_line();
    return KeyReader(line.data(), line.data() + line.size(), line_end_, encoding_);
  }

  // How many chunks of a key past its first two are kept (see deeper): a few hundred bytes
  // a reader at most, whatever its lines.
  static constexpr std::size_t deeper_kept = 16;

  // Chunk `i` (below deeper_kept) of a whole line's key after its first two (see
  // KeyReader::next_chunk): each is walked once, when first asked for, and kept while the
  // line is current.
  std::uint64_t deeper(std::size_t i) const {
    for (; kept_ <= i; ++kept_) deeper_[kept_] = rest_.next_chunk();
    return deeper_[i];
  }

  // The key after the chunks kept, once all are: walked anew for each comparison.
  KeyReader past_kept() const { return rest_; }

  // The key of any line, read from the file.
  FileKey file_key() const { return FileKey(run_.file, offset_, file_end(), line_end_, encoding_); }

  // Puts the line to out.put (an Output, or lines gathered in memory) and moves on to the next.
  template <class Sink>
  void copy(Sink& out) {
    if (whole()) {
      out.put(line_);
    } else {
      lines_.pass_line([&](std::string_view piece) { out.put(piece); });
    }
    advance();
  }

 private:
  RunReader(const Run& run, std::unique_ptr<char[]> owned, char* buffer, std::size_t size,
            const InputForm& form, std::uint64_t begin, std::uint64_t end)
      : run_(run),
        owned_(std::move(owned)),
        lines_(buffer ? buffer : owned_.get(), size, 0,
               RunFile{&run.file, begin, std::min(end, run.size)}),
        begin_(begin),
        line_end_(form.line_ends.rule()),
        input_encoding_(form.encoding) {
    advance();
  }

  // The current line when whole: up to its LF, or without the line end an unterminated
  // line was given.
  std::string_view whole_line() const {
    return unterminated() ? line_.substr(0, run_.unterminated_size) : line_;
  }

  // Where the current line's bytes end in the file, at the latest.
  std::uint64_t file_end() const {
    return unterminated() ? offset_ + run_.unterminated_size : run_.size;
  }

  // Makes the line after the current one current, read in its encoding (see
  // Lines::read_line): the walk in the input's encoding goes first, and the check goes on
  // from where it stopped.
  void advance() {
    offset_ = begin_ + lines_.offset();
    line_ = lines_.line();
    encoding_ = input_encoding_;
    if (line_.empty()) {
      done_ = lines_.rest().empty();  // else longer than the buffer
      if (!done_) encoding_ = encoding_in_file(run_.file, offset_, file_end(), input_encoding_);
      return;
    }
    KeyReader walk = key();
    read_chunks(walk, high_, low_);
    keep_rest(walk);
    // The search may look past the line, into the lines after it in the buffer.
    const std::string_view rest = lines_.rest();
    const char* const end =
        unterminated() ? line_.data() + run_.unterminated_size : rest.data() + rest.size();
    const Encoding own = own_line(line_.data(), walk.position(), end, input_encoding_).encoding;
    if (own == encoding_) [[likely]]
      return;
    encoding_ = own;
    walk = key();
    read_chunks(walk, high_, low_);
    keep_rest(walk);
  }

  void keep_rest(const KeyReader& walk) {
    rest_ = walk;
    kept_ = 0;
  }

  const Run& run_;
  std::unique_ptr<char[]> owned_;  // the buffer, where it is the reader's
  LineReader<RunFile> lines_;
  std::uint64_t begin_;
  LineEnd line_end_;
  Encoding input_encoding_;
  Encoding encoding_ = Encoding::windows_1251;  // the current line's
  std::string_view line_;                       // the current line, when the buffer holds it whole
  std::uint64_t offset_ = 0;
  bool done_ = false;
  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
  // A tie past the first chunks is met again and again among lines that go out next to each
  // other: the key's further chunks, once walked, are kept.
  mutable KeyReader rest_;  // the current line's key after the chunks walked so far
  mutable std::array<std::uint64_t, deeper_kept> deeper_{};  // those chunks
  mutable std::size_t kept_ = 0;                             // how many
};

// The order of the current lines of two readers, by key alone; lines longer than a buffer
// by their keys read from the file.
int compare_file_lines(const RunReader& a, const RunReader& b);
inline int compare_lines(const RunReader& a, const RunReader& b) {
  if (!a.whole() || !b.whole()) return compare_file_lines(a, b);
  return compare_chunks_first(a.high(), a.low(), b.high(), b.low(), [&] {
    for (std::size_t i = 0; i < RunReader::deeper_kept; ++i) {
      const std::uint64_t x = a.deeper(i);
      const std::uint64_t y = b.deeper(i);
      if (x != y) return x < y ? -1 : 1;
      if ((x & 1) == 0) return 0;  // both keys end here
    }
    return compare(a.past_kept(), b.past_kept());
  });
}

// The readers of a merge, and its tournament's room: kept from one merge to the next, so
// that a merge of no more readers than the first allocates nothing.
struct MergeRoom {
  // Room for merges of up to `k` readers.
  explicit MergeRoom(std::size_t k) {
    readers.reserve(k);
    winner.reserve(2 * k);
    loser.reserve(std::max<std::size_t>(k, 1));
  }
  std::vector<RunReader> readers;
  std::vector<std::size_t> winner;
  std::vector<std::size_t> loser;
};

// A tournament over the readers' current lines: loser_[0] is the reader whose line goes
// next; each inner node holds the loser of the match played there.
class Tournament {
 public:
  explicit Tournament(MergeRoom& room)
      : readers_(room.readers), k_(readers_.size()), loser_(room.loser) {
    loser_.assign(std::max<std::size_t>(k_, 1), 0);
    std::vector<std::size_t>& winner = room.winner;
    winner.assign(2 * k_, 0);
    for (std::size_t i = 0; i < k_; ++i) winner[k_ + i] = i;
    for (std::size_t n = k_ - 1; n >= 1; --n) {
      const std::size_t l = winner[2 * n];
      const std::size_t r = winner[2 * n + 1];
      const bool right = first(r, l);
      winner[n] = right ? r : l;
      loser_[n] = right ? l : r;
    }
    loser_[0] = k_ > 1 ? winner[1] : 0;
  }

  std::size_t top() const { return loser_[0]; }

  // After the top reader moved on.
  void replay() {
    std::size_t w = loser_[0];
    for (std::size_t n = (w + k_) / 2; n >= 1; n /= 2) {
      if (first(loser_[n], w)) std::swap(loser_[n], w);
    }
    loser_[0] = w;
  }

 private:
  // Whether reader x's line goes before reader y's.
  bool first(std::size_t x, std::size_t y) const {
    if (readers_[x].done()) return false;
    if (readers_[y].done()) return true;
    const int order = compare_lines(readers_[x], readers_[y]);
    return order < 0 || (order == 0 && x < y);
  }

  std::vector<RunReader>& readers_;
  std::size_t k_;
  std::vector<std::size_t>& loser_;
};

// Puts the lines of all the readers of `room` in order to `out` (an Output, or lines gathered
// in memory); the place in `out` of the input's unterminated last line, when it passes, goes
// to `merged`.
template <class Sink>
void merge_readers(MergeRoom& room, Sink& out, Run* merged = nullptr) {
  std::vector<RunReader>& readers = room.readers;
  if (readers.empty()) return;
  Tournament tournament(room);
  for (;;) {
    RunReader& next = readers[tournament.top()];
    if (next.done()) break;
    if (merged && next.unterminated()) {
      merged->unterminated_at = out.written();
      merged->unterminated_size = next.run().unterminated_size;
    }
    next.copy(out);
    tournament.replay();
  }
}

}  // namespace a_sort
