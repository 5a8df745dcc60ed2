#include "streams/output.hpp"

#include <cerrno>

#include "failure.hpp"
#include "platform/threads.hpp"

namespace a_sort {

void Output::finish() {
  write({buffer_.get(), used_});
  used_ = 0;
  errno = 0;
  if (std::fflush(out_) != 0) throw Failure{what_, errno};
}

void Output::write(std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
    throw Failure{what_, errno};
  }
}

void write_all(const Lines& lines, const Sorted& sorted, Output& out) {
  write_lines(lines, sorted, out);
  out.finish();
}

void write_lines(const Lines& lines, const Sorted& sorted, Output& out) {
  const std::string_view input = lines.bytes();
  const std::string_view line_end = lines.missing_line_end();
  // Bytes of whole lines; only the input's last line can lack its line end.
  const auto put_lines = [&](std::string_view bytes) {
    out.put(bytes);
    if (!bytes.empty() && bytes.back() != '\n') out.put(line_end);
  };
  if (sorted.form == Sorted::Form::as_read) {
    return put_lines(input);
  }
  if (sorted.form == Sorted::Form::runs_back) {
    for (std::size_t r = sorted.runs.size(); r-- > 0;) {
      const std::size_t to = r + 1 < sorted.runs.size() ? sorted.runs[r + 1] : input.size();
      put_lines(input.substr(sorted.runs[r], to - sorted.runs[r]));
    }
    return;
  }
  const PlaceTable& table = sorted.lines;
  // Sorted lines lie all over the input: ask for the next ones early.
  constexpr std::size_t ahead = 16;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i + ahead < table.size()) prefetch(lines.start(LineRef{0, 0, table[i + ahead]}));
    put_lines(lines.raw(LineRef{0, 0, table[i]}));
  }
}

}  // namespace a_sort
