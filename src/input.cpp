#include "input.hpp"

#include <algorithm>
#include <cerrno>
#include <new>

#include "failure.hpp"
#include "platform.hpp"

namespace a_sort {

// All of the input, in one block of the program's own. A regular file is read, not mapped:
// it may shrink, grow or be overwritten (by this very output, `a_sort < f 1<>f`) while the
// program runs, and a mapping would then fault or show bytes the file never held. The block
// starts at the file's size and one byte more, so that reaching the end costs no growth; it
// doubles when the input is a pipe or the file grows (realloc can move a large block by
// remapping its pages rather than copying them).
std::unique_ptr<Input> read_all(std::FILE* in) {
  auto owned = std::make_unique<Input>();
  Input& input = *owned;
  std::size_t capacity = 0;
  const FileExtent at_start = file_extent(in);
  for (;;) {
    if (input.size == capacity) {
      capacity = capacity ? capacity * 2 : std::max(at_start.left() + 1, std::size_t{1} << 16);
      char* grown = static_cast<char*>(std::realloc(input.data.get(), capacity));
      if (!grown) throw std::bad_alloc();
      static_cast<void>(input.data.release());
      input.data.reset(grown);
      advise_large_pages(grown + input.size, capacity - input.size);
    }
    const std::size_t wanted = capacity - input.size;
    errno = 0;
    const std::size_t got = std::fread(input.data.get() + input.size, 1, wanted, in);
    input.size += got;
    if (got < wanted) {
      if (std::ferror(in)) throw Failure{cannot_read, errno};
      if (std::feof(in)) break;
    }
  }
  // A read that races a file being cut short can be handed zeros from past the new end:
  // keep only what the file still holds.
  if (at_start.regular) {
    FileExtent now = file_extent(in);
    now.position = at_start.position;
    input.size = std::min(input.size, now.left());
  }
  return owned;
}

}  // namespace a_sort
