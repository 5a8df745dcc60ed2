#include "external/run_reader.hpp"

namespace a_sort {

// Whether the line at `at` in `file`, whose bytes end at `end` at the latest, is well-formed
// UTF-8 up to its LF: for a line longer than a reader's buffer.
bool well_formed_in_file(const TempFile& file, std::uint64_t at, std::uint64_t end) {
  FileLine line(file, end, LineEnd::lf);
  Utf8Steps steps;
  for (; at < end; ++at) {
    const unsigned char byte = line[at];
    const Utf8Steps::Step step = steps.step(byte);
    if (step == Utf8Steps::ill_formed || step == Utf8Steps::ill_formed_twice) return false;
    if (byte == '\n') break;
  }
  return !steps.pending();
}

int compare_file_lines(const RunReader& a, const RunReader& b) {
  FileKey x = a.file_key();
  FileKey y = b.file_key();
  return detail::compare_walks([&] { return x.next(); }, [&] { return y.next(); });
}

}  // namespace a_sort
