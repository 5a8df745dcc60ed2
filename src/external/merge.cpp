#include "external/merge.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>

#include "external/run_reader.hpp"
#include "external/split_merge.hpp"

namespace a_sort {
namespace {

// Writes the lines of runs [from, to) in order to `out`; the unterminated line's place in
// the output, when it passes, goes to `merged`.
void merge_into(std::vector<Run>& runs, std::size_t from, std::size_t to, Output& out,
                std::size_t memory, const InputForm& form, Run* merged) {
  const std::size_t count = to - from;
  if (count == 0) return;
  const std::size_t buffer =
      std::clamp(memory / std::max<std::size_t>(count, 1), least_run_buffer, most_run_buffer);
  // A reader's buffer no larger than its run. All of them in one block, given back whole
  // when the merge ends: many smaller ones would be put among the allocator's own, which
  // keeps what is freed there for the blocks that come later, and a larger block than they
  // were would then be taken beside them.
  std::vector<std::size_t> sizes;
  sizes.reserve(count);
  for (std::size_t r = from; r < to; ++r) {
    const auto run_size = static_cast<std::size_t>(std::min<std::uint64_t>(runs[r].size, SIZE_MAX));
    sizes.push_back(std::clamp<std::size_t>(run_size, 1, buffer));
  }
  const std::unique_ptr<char[]> buffers(
      new char[std::accumulate(sizes.begin(), sizes.end(), std::size_t{0})]);
  MergeRoom room(count);
  for (std::size_t r = from, at = 0; r < to; at += sizes[r - from], ++r) {
    room.readers.emplace_back(runs[r], buffers.get() + at, sizes[r - from], form, 0, Run::nowhere);
  }
  merge_readers(room, out, merged);
}

}  // namespace

void merge_down(std::vector<Run>& runs, std::size_t count, std::size_t memory,
                const InputForm& form) {
  count = std::max<std::size_t>(count, 1);
  while (runs.size() > count) {
    const std::uint64_t total =
        std::accumulate(runs.begin(), runs.end(), std::uint64_t{0},
                        [](std::uint64_t sum, const Run& run) { return sum + run.size; });
    // Neighbours only, so that run order stays input order. The widest window that needs
    // no more room than a tenth of the input beside it (two runs at least), no wider than
    // the merge takes or than is needed to come down to `count`.
    const std::size_t widest = std::min(count, runs.size() - count + 1);
    std::size_t best_from = 0;
    std::size_t width = std::max<std::size_t>(widest, 2);
    std::uint64_t least = UINT64_MAX;  // the bytes of the window chosen
    for (; width >= 2; --width) {
      std::uint64_t sum = 0;
      least = UINT64_MAX;
      for (std::size_t r = 0; r < runs.size(); ++r) {
        sum += runs[r].size;
        if (r >= width) sum -= runs[r - width].size;
        if (r + 1 >= width && sum < least) {
          least = sum;
          best_from = r + 1 - width;
        }
      }
      if (least <= total / 10 || width == 2) break;
    }
    Run merged;
    merged.file = TempFile::create();
    // No larger than the runs merged.
    Output out(merged.file.stream(), temp_write_failure(),
               static_cast<std::size_t>(std::min<std::uint64_t>(least, SIZE_MAX)));
    merge_into(runs, best_from, best_from + width, out, memory, form, &merged);
    out.finish();
    merged.size = out.written();
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(best_from) + 1,
               runs.begin() + static_cast<std::ptrdiff_t>(best_from + width));
    runs[best_from] = std::move(merged);  // the merged runs' files close here
  }
}

void merge_all(std::vector<Run>& runs, Output& out, const Budget& budget, const InputForm& form,
               Crew& crew) {
  merge_down(runs, budget.fan_in, budget.merge, form);
  if (!merge_split(runs, out, budget.merge, form, crew)) {
    merge_into(runs, 0, runs.size(), out, budget.merge, form, nullptr);
  }
  runs.clear();
}

}  // namespace a_sort
