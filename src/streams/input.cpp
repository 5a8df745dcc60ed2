#include "streams/input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "failure.hpp"
#include "platform/console.hpp"
#include "platform/parts.hpp"
#include "platform/system.hpp"

namespace a_sort {
namespace {

// A read that races a file being cut short can be handed zeros from past its new end: how
// many of the `got` bytes just read lie there, to be dropped.
std::size_t past_new_end(std::FILE* in, std::size_t got) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(got, file_extent(in).past_end()));
}

// Drops the CR of each CR LF among the `size` bytes at `bytes`; the count kept. A CR that
// ends them is kept unless the next byte of `in` is a LF, which then takes its place.
std::size_t cr_lf_to_lf(std::FILE* in, char* bytes, std::size_t size) {
  char* const end = bytes + size;
  char* kept = bytes;
  const char* from = bytes;
  while (const auto* cr = static_cast<const char*>(
             std::memchr(from, '\r', static_cast<std::size_t>(end - from)))) {
    if (cr + 1 == end) break;
    const std::size_t run = static_cast<std::size_t>(cr - from) + (cr[1] == '\n' ? 0 : 1);
    std::memmove(kept, from, run);
    kept += run;
    from = cr + 1;
  }
  const auto rest = static_cast<std::size_t>(end - from);
  std::memmove(kept, from, rest);
  kept += rest;
  if (kept > bytes && kept[-1] == '\r') {
    const int next = std::getc(in);
    if (next == '\n') {
      kept[-1] = '\n';
    } else if (next != EOF) {
      std::ungetc(next, in);
    }
  }
  return static_cast<std::size_t>(kept - bytes);
}

// One fread of up to `size` bytes; the count kept. Where the platform leaves line ends to
// the reader (Windows: see system.hpp), each CR LF is made one LF here, as text mode did.
std::size_t read_input(std::FILE* in, char* into, std::size_t size) {
  const std::size_t got = std::fread(into, 1, size, in);
  if constexpr (cr_lf_is_line_end) return got;
  return cr_lf_to_lf(in, into, got);
}

// A part of a file read by one thread is at least this large: below it a thread costs more
// than it saves.
constexpr std::size_t read_part_minimum = std::size_t{4} << 20;

// Reads the `size` bytes at `offset` of the regular file `in` into `into`, in a part for
// each thread of `crew`, and moves the stream past them: the count read from the start up
// to the first part that came short (the file was cut meanwhile). Throws Failure.
std::size_t read_in_parts(std::FILE* in, std::uint64_t offset, char* into, std::size_t size,
                          Crew& crew) {
  const Parts split = Parts::of(size, read_part_minimum, crew.size());
  const unsigned parts = split.count();
  std::vector<std::size_t> got(parts);
  std::vector<int> error(parts);
  crew.each(parts, [&](unsigned p) {
    std::size_t done = split.start(p);
    while (done < split.start(p + 1)) {
      const long long n = read_at(in, offset + done, into + done, split.start(p + 1) - done);
      if (n <= 0) {
        error[p] = n < 0 ? errno : 0;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    got[p] = done - split.start(p);
  });
  std::size_t read = 0;
  for (unsigned p = 0; p < parts; ++p) {
    if (error[p] != 0) throw Failure{cannot_read, error[p]};
    read += got[p];
    if (got[p] < split.start(p + 1) - split.start(p)) break;
  }
  if (!seek_stream(in, offset + read)) throw Failure{cannot_read, errno};
  return read;
}

// The most read_all reads at once while a watch waits for the bytes: a pipe's worth.
constexpr std::size_t watched_piece = std::size_t{1} << 20;

}  // namespace

// All of the input, in one block of the program's own. A regular file is read, not mapped:
// it may shrink, grow or be overwritten (by this very output, `a_sort < f 1<>f`) while the
// program runs, and a mapping would then fault or show bytes the file never held. The block
// starts at the file's size and one byte more, so that reaching the end costs no growth; it
// doubles when the input is a pipe or the file grows (a large block moves by remapping its
// pages rather than copying them). Neither grows past `limit`: an input that
// holds more is sorted in runs, and this block is its first. Every way out drops what was
// read past the file's end, should it have been cut meanwhile.
std::unique_ptr<Input> read_all(std::FILE* in, std::size_t limit, Grow grow, Crew* crew,
                                ReadWatch* watch) {
  auto owned = std::make_unique<Input>();
  Input& input = *owned;
  // Lines typed at a console window come as characters, not bytes: they are read in UTF-8.
  if (Typed typed = read_console(in); typed.console) {
    if (typed.error != 0) throw Failure{cannot_read, typed.error};
    input.data.reset(
        static_cast<char*>(grow(nullptr, std::max<std::size_t>(typed.text.size(), 1))));
    if (!input.data) throw std::bad_alloc();
    std::memcpy(input.data.get(), typed.text.data(), typed.text.size());
    input.size = input.capacity = typed.text.size();
    return owned;
  }
  std::size_t& capacity = input.capacity;
  const FileExtent at_start = file_extent(in);
  for (;;) {
    if (input.size == capacity) {
      if (capacity == limit) {
        // Full: done only if nothing follows.
        const int next = std::getc(in);
        if (next == EOF && !std::ferror(in)) break;
        if (next == EOF) throw Failure{cannot_read, errno};
        std::ungetc(next, in);
        input.complete = false;
        break;
      }
      const std::size_t wanted =
          capacity ? (capacity > limit / 2 ? limit : capacity * 2)
                   : std::min(std::max(at_start.left() + 1, std::size_t{1} << 16), limit);
      char* grown = static_cast<char*>(watch ? watch->grow(grow, input.data.get(), wanted)
                                             : grow(input.data.get(), wanted));
      if (!grown) {
        // What was read so far is the first block of runs.
        if (input.size == 0) throw std::bad_alloc();
        input.complete = false;
        break;
      }
      capacity = wanted;
      static_cast<void>(input.data.release());
      input.data.reset(grown);
      advise_large_pages(grown + input.size, capacity - input.size);
      // Bytes as they lie in the file (no line ends to turn), at offsets a thread each.
      if constexpr (reads_at_once && cr_lf_is_line_end) {
        const std::size_t size = std::min(at_start.left(), capacity);
        if (input.size == 0 && crew && crew->size() > 1 && size >= 2 * read_part_minimum) {
          // The rest, if it grew meanwhile, or its end, is read on below.
          input.size = read_in_parts(in, at_start.position, grown, size, *crew);
        }
      }
    }
    // A watch is told of each piece as it lands, not of the block once full.
    const std::size_t wanted = std::min(capacity - input.size, watch ? watched_piece : SIZE_MAX);
    errno = 0;
    const std::size_t got = read_input(in, input.data.get() + input.size, wanted);
    input.size += got;
    if (watch && got > 0) watch->read(input.data.get(), input.size);
    if (got < wanted) {
      if (std::ferror(in)) throw Failure{cannot_read, errno};
      if (std::feof(in)) break;
    }
  }
  input.size -= past_new_end(in, input.size);
  return owned;
}

std::size_t read_some(std::FILE* in, char* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    errno = 0;
    const std::size_t n = read_input(in, into + got, size - got);
    got += n;
    if (n == 0 || std::feof(in) || std::ferror(in)) {
      if (std::ferror(in)) throw Failure{cannot_read, errno};
      break;
    }
  }
  return got - past_new_end(in, got);
}

}  // namespace a_sort
