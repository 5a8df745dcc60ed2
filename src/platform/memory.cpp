#include "platform/memory.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/control_group.hpp"
#include "platform/system.hpp"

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

}  // namespace a_sort
