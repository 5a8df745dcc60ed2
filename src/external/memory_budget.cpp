#include "external/memory_budget.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "external/merge.hpp"
#include "facts/line_feeds.hpp"
#include "platform/control_group.hpp"
#include "platform/system.hpp"
#include "sort/sort.hpp"
#include "streams/output.hpp"

namespace a_sort {
namespace {

constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

// A limit file of a control group: a number of bytes, or "max" (v2) or a huge value (v1)
// for none.
std::uint64_t read_limit(const std::string& path) {
  const std::string word = first_line(path);
  if (word.empty() || word[0] < '0' || word[0] > '9') return none;
  try {
    return std::stoull(word);
  } catch (...) {
    return none;
  }
}

}  // namespace

// The least memory limit of this process's control group and the groups above it, as Linux
// shows them under /sys/fs/cgroup: memory.max (v2) or memory.limit_in_bytes (v1).
std::uint64_t control_group_limit() {
  std::uint64_t least = none;
  for (const GroupFolder& group : control_group_folders("memory")) {
    least = std::min(
        least, read_limit(group.path + (group.v2 ? "/memory.max" : "/memory.limit_in_bytes")));
  }
  return least;
}

std::uint64_t memory_allowed() {
  const SystemMemory system = system_memory();
  std::uint64_t allowed = std::min({system.address_space_left, system.data_left, system.physical});
  // The group's limit covers the page cache of the files the process writes, and whatever
  // it holds already: leave an eighth for the one and take off the other.
  const std::uint64_t group = control_group_limit();
  if (group != none) {
    const std::uint64_t left = group - group / 8;
    allowed = std::min(allowed, left > system.resident ? left - system.resident : 0);
  }
  return allowed;
}

namespace {

// What the allocator keeps beside the blocks it hands out (a page of each mapped block, the
// heap's own), stdio's buffers, the first thread's bucket counts with where each bucket
// ends, and the program's other small tables.
constexpr std::size_t overhead = (std::size_t{1} << 20) + 2 * bucket_counts_bytes;

// A run's open file, unbuffered (see TempFile), and its place in the list of runs.
constexpr std::size_t run_file = std::size_t{1} << 10;

// A line of dictionary or prose is about this long: a block of such lines fits with its
// tables in one sort.
constexpr std::size_t typical_line = 24;

// The least room for a sort's tables: tens of thousands of lines a run, and a merge of 32
// runs while reading.
constexpr std::size_t least_sorting = 32 * least_run_buffer;

std::size_t less(std::size_t total, std::size_t taken) { return total > taken ? total - taken : 0; }

}  // namespace

Budget plan_budget(std::uint64_t allowed, unsigned threads) {
  const auto total = static_cast<std::size_t>(
      std::min<std::uint64_t>(allowed, std::numeric_limits<std::size_t>::max() / 2));
  Budget budget{};
  // Each thread beside the first takes its stack and its bucket counts, and with more than
  // one, each gathers blocks of output of its own: no more threads than an eighth of the
  // memory holds.
  constexpr std::size_t blocks = gathered_blocks * Output::max_size;
  constexpr std::size_t per_thread =
      thread_stack_size + thread_stack_guard + bucket_counts_bytes + blocks;
  budget.threads = static_cast<unsigned>(
      std::clamp<std::size_t>(total / 8 / per_thread, 1, std::max(threads, 1u)));
  const std::size_t crew = budget.threads > 1 ? (budget.threads - 1) * per_thread + blocks : 0;
  // Taken at every moment: the crew, what the allocator keeps, and an output buffer: that
  // of a run being written, or of the output.
  const std::size_t fixed = crew + overhead + Output::max_size;
  // The runs are merged with the block and the sort's tables gone, but with the output's
  // buffer and that of the run being merged into; each run merged holds a file open.
  const std::size_t merging = less(total, fixed + Output::max_size);
  const std::size_t files = open_files_allowed();
  budget.fan_in = std::clamp<std::size_t>(merging / (least_run_buffer + run_file), 2, 4096);
  budget.fan_in = std::min(budget.fan_in, std::max<std::size_t>(files > 32 ? files - 16 : 2, 2));
  budget.merge = less(merging, budget.fan_in * run_file);
  // While reading, the block and a sort's tables, or the block and a merge of half the runs
  // kept, which takes the sort's share.
  const std::size_t rest = less(total, fixed + budget.fan_in * run_file);
  budget.in_memory =
      std::max(rest / (typical_line + sort_bytes_per_line) * typical_line, std::size_t{1} << 16);
  budget.sorting = less(rest, budget.in_memory);
  // With less, runs would be so small and merged so often that the sort would never end.
  budget.run_lines = budget.sorting < least_sorting ? 0 : budget.sorting / sort_bytes_per_line;
  budget.open_runs =
      std::clamp<std::size_t>(2 * (budget.sorting / least_run_buffer), 2, budget.fan_in);
  return budget;
}

LineEndsByPart count_line_ends(std::string_view bytes, Crew& crew) {
  // Parts of a megabyte or more, up to 256, many more than threads, so that what a caller
  // searches again in one part is small; and a part for each thread of any crew.
  const std::size_t parts =
      std::max<std::size_t>(crew.size(), std::min<std::size_t>(bytes.size() >> 20, 256));
  LineEndsByPart counted{bytes.size() / parts, std::vector<std::size_t>(parts)};
  crew.share(parts, crew.size(), [&](std::size_t p, unsigned) {
    counted.ends[p] =
        count_line_ends(bytes.substr(counted.part * p, p + 1 < parts ? counted.part : bytes.npos));
  });
  return counted;
}

std::optional<std::size_t> tie_room(const Budget& budget, std::string_view whole, Crew& crew,
                                    std::size_t known_bytes, std::size_t known_ends) {
  const std::size_t most = budget.sorting / sort_bytes_per_line;
  // At most a line a byte, and one more for a last line without its line end.
  std::size_t count = whole.size() + 1;
  if (count > most) {
    const std::vector<std::size_t> ends = count_line_ends(whole.substr(known_bytes), crew).ends;
    count = std::accumulate(ends.begin(), ends.end(), known_ends + 1);
  }
  if (count > most) return std::nullopt;
  return budget.sorting - count * sort_bytes_per_line;
}

std::size_t run_tie_room(const Budget& budget, std::size_t lines) {
  return lines <= budget.sorting / sort_bytes_per_line
             ? budget.sorting - lines * sort_bytes_per_line
             : 0;
}

}  // namespace a_sort
