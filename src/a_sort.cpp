// a_sort: reads Windows-1251 or UTF-8 lines from standard input and writes them back in
// Russian dictionary order, every byte of every line unchanged.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "encoding.hpp"
#include "failure.hpp"
#include "input.hpp"
#include "lines.hpp"
#include "output.hpp"
#include "platform.hpp"
#include "sort/sort.hpp"
#include "sort_filter.hpp"

namespace a_sort {

int sort_filter(std::FILE* in, std::FILE* out, std::FILE* err) {
  try {
    const std::unique_ptr<Input> input = read_all(in);
    // A byte order mark marks the file, not its first line: it goes out first, unsorted.
    const std::string_view bom = byte_order_mark(input->view());
    const Lines lines(input->view().substr(bom.size()), cr_lf_is_line_end,
                      detect_encoding(input->view()));
    const Sorted sorted = sort_lines(lines);
    // Allocated before the first byte goes out, so running out of memory writes nothing.
    Output output(out);
    output.put(bom);
    write_all(lines, sorted, output);
  } catch (const std::bad_alloc&) {
    std::fputs("a_sort: out of memory\n", err);
    return 2;
  } catch (const Failure& failure) {
    std::fprintf(err, "a_sort: %s: %s\n", failure.what, std::strerror(failure.error));
    return 2;
  }
  return 0;
}

}  // namespace a_sort

#ifndef A_SORT_NO_MAIN
int main() { return a_sort::sort_filter(stdin, stdout, stderr); }
#endif
