/*
 * Examines lines in their files: finds the encoding of a byte range in small pieces, and compares
 * two readers' lines by key.
 */
#include "external/run_reader.hpp"

namespace a_sort {

Encoding encoding_in_file(const TempFile& file, std::uint64_t at, std::uint64_t end,
                          Encoding input) {
  LineEncoding found(input);
  char piece[4096];
  while (at < end && !found.settled()) {
    const std::size_t got = file.read(
        at, piece, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof piece, end - at)));
    // A read of nothing leaves `at` unmoved, so without this the loop could spin forever.
    if (got == 0) break;
    found.read(piece, piece + got);
    at += got;
  }
  return found.encoding();
}

int compare_file_lines(const RunReader& a, const RunReader& b) {
  FileKey x = a.file_key();
  FileKey y = b.file_key();
  // Each key is pulled step by step, not built here first.
  return detail::compare_walks([&] { return x.next(); }, [&] { return y.next(); });
}

}  // namespace a_sort
