#include "lines.hpp"

#include <algorithm>
#include <cstring>

#include "collation.hpp"

namespace a_sort {

std::string_view raw_line(std::string_view input, std::size_t start) {
  const char* begin = input.data() + start;
  const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', input.size() - start));
  return {begin, lf ? static_cast<std::size_t>(lf - begin) + 1 : input.size() - start};
}

std::string_view line_content(std::string_view raw, bool cr_lf) {
  if (!raw.empty() && raw.back() == '\n') {
    raw.remove_suffix(1);
    if (cr_lf && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  }
  return raw;
}

std::vector<LineRef> index_lines(std::string_view input, bool cr_lf) {
  // Counting first lets the table be allocated once, at its final size.
  std::size_t count = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
  if (!input.empty() && input.back() != '\n') ++count;
  std::vector<LineRef> lines;
  lines.reserve(count);
  for (std::size_t start = 0; start < input.size();) {
    const std::string_view raw = raw_line(input, start);
    lines.push_back({KeyReader(line_content(raw, cr_lf)).next_chunk(), start});
    start += raw.size();
  }
  return lines;
}

void sort_lines(std::string_view input, std::vector<LineRef>& lines, bool cr_lf) {
  // Ties on the first chunk fall back to the rest of the keys, then to input order, so the
  // order is total and any sort gives the same result.
  const auto before = [&](const LineRef& a, const LineRef& b) {
    if (a.chunk != b.chunk) return a.chunk < b.chunk;
    if (a.chunk & 1) {
      KeyReader ka(line_content(raw_line(input, a.start), cr_lf));
      KeyReader kb(line_content(raw_line(input, b.start), cr_lf));
      ka.next_chunk();
      kb.next_chunk();
      if (const int c = compare(ka, kb)) return c < 0;
    }
    return a.start < b.start;
  };
  std::sort(lines.begin(), lines.end(), before);
}

std::string_view missing_line_end(std::string_view input, bool cr_lf) {
  const std::string_view first = raw_line(input, 0);
  const bool first_cr_lf =
      cr_lf && first.size() >= 2 && first.back() == '\n' && first[first.size() - 2] == '\r';
  return first_cr_lf ? "\r\n" : "\n";
}

}  // namespace a_sort
