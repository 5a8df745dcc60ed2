#include "sort_filter.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "external/memory_budget.hpp"
#include "external/merge.hpp"
#include "external/runs.hpp"
#include "external/tie_room.hpp"
#include "facts/encoding.hpp"
#include "facts/input_form.hpp"
#include "failure.hpp"
#include "platform/console.hpp"
#include "platform/cpus.hpp"
#include "platform/memory.hpp"
#include "platform/system.hpp"
#include "platform/threads.hpp"
#include "sort/early_count.hpp"
#include "sort/lines.hpp"
#include "sort/sort.hpp"
#include "sorted_output.hpp"
#include "streams/input.hpp"
#include "streams/output.hpp"

namespace a_sort {
namespace {

// Tells `count` of the bytes read_all reads.
class CountWatch final : public ReadWatch {
 public:
  explicit CountWatch(EarlyCount& count) : count_(count) {}
  void read(const char* block, std::size_t size) override { count_.read(block, size); }
  void* grow(Grow by, void* block, std::size_t size) override {
    return count_.moving([&] { return by(block, size); });
  }

 private:
  EarlyCount& count_;
};

// All of `in`, as read_all(in, limit) reads it, and on a second thread of `crew` the first
// pass over its lines as far as it got while the bytes came (see EarlyCount::result).
std::unique_ptr<Input> read_counting(std::FILE* in, std::size_t limit, Crew& crew,
                                     std::optional<Counted>& counted) {
  EarlyCount count;
  CountWatch watch(count);
  std::unique_ptr<Input> input;
  crew.each(2, [&](unsigned part) {
    if (part == 1) return count.run();
    // Told on every way out, so that the counter stops.
    struct Finish {
      EarlyCount& count;
      ~Finish() { count.finish(); }
    } finish{count};
    input = read_all(in, limit, grow_large_block, nullptr, &watch);
  });
  counted = count.result(input->view(), input->complete);
  return input;
}

// An input whose sort fits: sorted in memory on `crew` and written, its ties in `tie_room`
// bytes. False, with nothing written, when the sort runs out of memory after all.
bool sort_in_memory(const Input& input, const InputForm& form, std::FILE* out, Crew& crew,
                    std::size_t tie_room, Counted* counted) {
  std::optional<Lines> lines;
  std::optional<Sorted> sorted;
  std::unique_ptr<Output> output;
  try {
    lines.emplace(input.view().substr(form.bom.size()), form.line_ends, form.encoding);
    sorted.emplace(sort_lines(*lines, crew, tie_room, counted));
    // Allocated before the first byte goes out, so running out of memory writes nothing.
    output =
        std::make_unique<Output>(out, cannot_write, input.view().size() + LineEnds::most_missing);
  } catch (const std::bad_alloc&) {
    return false;
  }
  output->show_in_console(form.encoding == Encoding::utf8);
  // A byte order mark marks the file, not its first line: it goes out first, unsorted.
  output->put(form.bom);
  write_all(to_write(*lines, *sorted), *output, crew);
  return true;
}

// The whole filter, up to the last byte of output written and flushed. Throws what fails.
void sort_stream(std::FILE* in, std::FILE* out, const Budget& budget) {
  Crew crew(budget.threads);
  // A pipe in is read a megabyte at a time rather than 64 KiB.
  widen_pipe(in);
  // The whole input when it fits the budget's block, else its first block. From a pipe, its
  // lines are counted on a second thread while it is read, where there is one.
  std::optional<Counted> counted;
  std::unique_ptr<Input> input = crew.size() > 1 && !file_extent(in).regular
                                     ? read_counting(in, budget.in_memory, crew, counted)
                                     : read_all(in, budget.in_memory, grow_large_block, &crew);
  // A closed output is told now, not after the runs have filled the disk.
  if (!writable(out)) throw Failure{cannot_write, EBADF};
  widen_pipe(out);
  InputForm form = decide_form(input->view(), input->complete);
  if (input->complete) {
    // Sorted in memory when its lines fit beside it too.
    const std::optional<std::size_t> room =
        counted ? tie_room(budget, input->view(), crew, form.bom.size() + counted->counted,
                           counted->of.size())
                : tie_room(budget, input->view(), crew);
    if (room && sort_in_memory(*input, form, out, crew, *room, counted ? &*counted : nullptr)) {
      return;
    }
  }
  counted.reset();                                    // the runs count their lines themselves
  if (budget.run_lines == 0) throw std::bad_alloc();  // too little memory for runs
  input->drop_front(form.bom.size());                 // the runs hold lines only
  // Too large: sorted in runs to temporary files, all written before the first byte of
  // output; then merged.
  std::vector<Run> runs = input->complete ? sort_in_runs(std::move(input), form, budget, crew)
                                          : sort_in_runs(in, std::move(input), form, budget, crew);
  Output output(out);
  output.show_in_console(form.encoding == Encoding::utf8);
  output.put(form.bom);
  merge_all(runs, output, budget, form, crew);
  output.finish();
}

// The line that says what failed. Its bytes are UTF-8 where a name in it comes from the
// system as characters (a temporary folder's on Windows), and a console shows them so.
void report(std::FILE* err, const Failure& failure) {
  const char* reason = std::strerror(failure.error);
  if (!is_console(err)) {
    std::fprintf(err, "a_sort: %s: %s\n", failure.what, reason);
    return;
  }
  const std::string line = std::string("a_sort: ") + failure.what + ": " + reason + "\n";
  std::size_t taken = 0;
  write_console(err, line, /*utf8=*/true, /*last=*/true, taken);
}

}  // namespace

int sort_filter(std::FILE* in, std::FILE* out, std::FILE* err, const Budget& budget) {
  // A file-size limit is a write error with its message, for the output and the runs alike.
  fail_writes_past_file_size_limit();
  bool out_of_memory = false;
  std::optional<Failure> failure;
  try {
    sort_stream(in, out, budget);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  } catch (const Failure& f) {
    failure = f;
  }
  // Closed whatever happened. A full disk or a closed pipe often shows only now.
  errno = 0;
  if (std::fclose(out) != 0 && !out_of_memory && !failure) failure = Failure{cannot_write, errno};
  if (out_of_memory) std::fputs("a_sort: out of memory\n", err);
  if (failure) report(err, *failure);
  return out_of_memory || failure ? 2 : 0;
}

int sort_filter(std::FILE* in, std::FILE* out, std::FILE* err) {
  keep_memory_as_charged();
  // The group's limit leaves an eighth for the page cache: a window of a thirty-second for
  // the pages of each file being written, of which two are written at once at most (a run
  // and the output each take their turn).
  const std::uint64_t group = control_group_limit();
  if (group != std::numeric_limits<std::uint64_t>::max()) {
    keep_written_pages_within(static_cast<std::size_t>(group / 32));
  }
  return sort_filter(in, out, err, plan_budget(memory_allowed(), cpus_allowed()));
}

}  // namespace a_sort
