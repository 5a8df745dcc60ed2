// a_sort: reads Windows-1251 or UTF-8 lines from standard input and writes them back in
// Russian dictionary order, every byte of every line unchanged.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "external/memory_budget.hpp"
#include "external/merge.hpp"
#include "external/runs.hpp"
#include "facts/encoding.hpp"
#include "facts/input_form.hpp"
#include "failure.hpp"
#include "platform/system.hpp"
#include "sort/lines.hpp"
#include "sort/sort.hpp"
#include "sort_filter.hpp"
#include "streams/input.hpp"
#include "streams/output.hpp"

namespace a_sort {
namespace {

// An input that fits: sorted in memory and written. False, with nothing written, when the
// sort runs out of memory after all.
bool sort_in_memory(const Input& input, const InputForm& form, std::FILE* out) {
  std::optional<Lines> lines;
  std::optional<Sorted> sorted;
  std::unique_ptr<Output> output;
  try {
    lines.emplace(input.view().substr(form.bom.size()), form.line_ends, form.encoding);
    sorted.emplace(sort_lines(*lines));
    // Allocated before the first byte goes out, so running out of memory writes nothing.
    output = std::make_unique<Output>(out, cannot_write, input.view().size() + 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A byte order mark marks the file, not its first line: it goes out first, unsorted.
  output->put(form.bom);
  write_all(*lines, *sorted, *output);
  return true;
}

}  // namespace

int sort_filter(std::FILE* in, std::FILE* out, std::FILE* err, const Budget& budget) {
  try {
    // The whole input when it fits the budget, else its first block.
    std::unique_ptr<Input> input = read_all(in, budget.in_memory);
    InputForm form = decide_form(input->view());
    if (input->complete && sort_in_memory(*input, form, out)) return 0;
    input->drop_front(form.bom.size());  // the runs hold lines only
    // Too large: sorted in runs to temporary files, all written before the first byte of
    // output; then merged.
    std::vector<Run> runs = input->complete ? sort_in_runs(std::move(input), form, budget)
                                            : sort_in_runs(in, std::move(input), form, budget);
    Output output(out);
    output.put(form.bom);
    merge_all(runs, output, budget, form);
    output.close();
  } catch (const std::bad_alloc&) {
    std::fputs("a_sort: out of memory\n", err);
    return 2;
  } catch (const Failure& failure) {
    std::fprintf(err, "a_sort: %s: %s\n", failure.what, std::strerror(failure.error));
    return 2;
  }
  return 0;
}

int sort_filter(std::FILE* in, std::FILE* out, std::FILE* err) {
  return sort_filter(in, out, err, plan_budget(memory_allowed()));
}

}  // namespace a_sort

#ifndef A_SORT_NO_MAIN
int main(int argc, char**) {
  // No options: arguments change nothing, but a caller who gave some (a file name, say) is
  // told so rather than left with an empty result or a wait for input.
  if (argc > 1) {
    std::fputs("a_sort: arguments are ignored; the lines are read from standard input\n", stderr);
  }
  a_sort::read_standard_input_in_binary();
  return a_sort::sort_filter(stdin, stdout, stderr);
}
#endif
