// a_sort: reads Windows-1251 or UTF-8 lines from standard input and writes them back in
// Russian dictionary order, every byte of every line unchanged.
#include <cstdio>

#include "platform/system.hpp"
#include "sort_filter.hpp"

int main(int argc, char**) {
  a_sort::hold_standard_streams();
  // No options: arguments change nothing, but a caller who gave some (a file name, say) is
  // told so rather than left with an empty result or a wait for input.
  if (argc > 1) {
    std::fputs("a_sort: arguments are ignored; the lines are read from standard input\n", stderr);
  }
  a_sort::read_standard_input_in_binary();
  return a_sort::sort_filter(stdin, stdout, stderr);
}
