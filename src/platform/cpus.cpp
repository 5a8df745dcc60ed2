#include "platform/cpus.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

#include "platform/control_group.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace a_sort {
namespace {

// The CPUs the scheduler may run this process on.
unsigned affinity_cpus() {
#if defined(__linux__)
  // Sized for a machine of up to 4096 CPUs; a larger mask fails, and the count below serves.
  constexpr std::size_t most = 4096;
  cpu_set_t* set = CPU_ALLOC(most);
  if (set) {
    const std::size_t size = CPU_ALLOC_SIZE(most);
    const bool known = sched_getaffinity(0, size, set) == 0;
    const int count = known ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#elif defined(_WIN32)
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);
}

std::uint64_t number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The least CPU quota of this process's control groups; 0 for none.
unsigned quota_cpus_of_groups() {
  unsigned least = 0;
  for (const GroupFolder& group : control_group_folders("cpu")) {
    const std::string quota = group.v2 ? first_line(group.path + "/cpu.max")
                                       : first_line(group.path + "/cpu.cfs_quota_us") + " " +
                                             first_line(group.path + "/cpu.cfs_period_us");
    const unsigned cpus = quota_cpus(quota);
    if (cpus != 0 && (least == 0 || cpus < least)) least = cpus;
  }
  return least;
}

}  // namespace

unsigned quota_cpus(std::string_view quota_and_period) {
  const std::size_t space = quota_and_period.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::uint64_t quota = number(quota_and_period.substr(0, space));
  const std::uint64_t period = number(quota_and_period.substr(space + 1));
  if (quota == 0 || period == 0) return 0;
  const std::uint64_t cpus = quota / period + (quota % period != 0);
  return static_cast<unsigned>(std::min<std::uint64_t>(cpus, std::numeric_limits<unsigned>::max()));
}

unsigned cpus_allowed() {
  const unsigned affinity = affinity_cpus();
  const unsigned quota = quota_cpus_of_groups();
  return quota != 0 ? std::min(affinity, quota) : affinity;
}

}  // namespace a_sort
