#include "external/memory_budget.hpp"

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

#include "external/merge.hpp"
#include "platform/system.hpp"

namespace a_sort {
namespace {

constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t mib = std::uint64_t{1} << 20;

// A limit file of a control group: a number of bytes, or "max" (v2) or a huge value (v1)
// for none.
std::uint64_t read_limit(const std::string& path) {
  std::ifstream file(path);
  std::string word;
  if (!(file >> word) || word.empty() || word[0] < '0' || word[0] > '9') return none;
  try {
    return std::stoull(word);
  } catch (...) {
    return none;
  }
}

// The least memory limit of this process's control group and the groups above it, as
// Linux shows them under /sys/fs/cgroup: memory.max (v2) or memory.limit_in_bytes (v1).
std::uint64_t control_group_limit() {
  std::ifstream self("/proc/self/cgroup");
  std::uint64_t least = none;
  for (std::string line; std::getline(self, line);) {
    // "0::/path" (v2) or "N:memory:/path" (v1, possibly with other controllers).
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    std::string root;
    std::string file;
    if (controllers.empty()) {
      root = "/sys/fs/cgroup";
      file = "/memory.max";
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      root = "/sys/fs/cgroup/memory";
      file = "/memory.limit_in_bytes";
    } else {
      continue;
    }
    for (;;) {
      least = std::min(least, read_limit(root + (path == "/" ? "" : path) + file));
      if (path.empty() || path == "/") break;
      path = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
    }
  }
  return least;
}

}  // namespace

std::uint64_t memory_allowed() {
  const SystemMemory system = system_memory();
  // A thread's stack and the program's own small allocations come out of the same limits.
  constexpr std::uint64_t reserve = 16 * mib;
  const auto less_reserve = [](std::uint64_t left) { return left > reserve ? left - reserve : 0; };
  std::uint64_t allowed = std::min(
      {less_reserve(system.address_space_left), less_reserve(system.data_left), system.physical});
  // The group's limit covers its other processes and the page cache too: leave an eighth.
  const std::uint64_t group = control_group_limit();
  if (group != none) allowed = std::min(allowed, group - group / 8);
  if (system.limited_by_rlimit) share_one_allocator_arena();
  return allowed;
}

Budget plan_budget(std::uint64_t allowed) {
  const std::uint64_t capped =
      std::min<std::uint64_t>(allowed, std::numeric_limits<std::size_t>::max() / 2);
  const auto total = static_cast<std::size_t>(std::max<std::uint64_t>(capped, 4 * mib));
  Budget budget{};
  budget.in_memory = static_cast<std::size_t>(static_cast<double>(total) / 2.2);
  // The rest holds the table of a block and its scratch: 24 bytes a line each, the scratch
  // mostly far smaller; a block whose lines need more is sorted in parts, and a part that
  // still does not fit is cut smaller.
  budget.run_lines = std::max<std::size_t>((total - budget.in_memory) / 32, 1);
  // The merge holds only buffers and the output's.
  budget.merge = total - std::min<std::size_t>(total / 2, 2 * mib);
  const std::size_t files = open_files_allowed();
  budget.fan_in = std::clamp<std::size_t>(budget.merge / least_run_buffer, 2, 4096);
  budget.fan_in = std::min(budget.fan_in, std::max<std::size_t>(files > 32 ? files - 16 : 2, 2));
  budget.open_runs = budget.fan_in;
  return budget;
}

}  // namespace a_sort
