/*
 * Works out how many CPUs the process may use: the smaller of its affinity count and the tightest
 * CPU quota among its control groups, with 0 standing for no quota throughout.
 */
#include "platform/cpus.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/control_group.hpp"
#include "platform/system.hpp"

namespace a_sort {
namespace {

// The whole text must be digits: "max", "-1", an empty string or an overflowing number gives 0,
// which callers take as no limit.
std::uint64_t number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The least CPU quota of this process's control groups; 0 for none.
unsigned quota_cpus_of_groups() {
  unsigned least = 0;
  for (const GroupFolder& group : control_group_folders("cpu")) {
    // The two v1 files are joined as "quota period", the layout cpu.max already has, so one parser
    // serves both.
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
  // Rounds up, so a quota below one period still counts as 1, not 0: 150000 over 100000 gives 1 +
  // 1 = 2.
  const std::uint64_t cpus = quota / period + (quota % period != 0);
  return static_cast<unsigned>(std::min<std::uint64_t>(cpus, std::numeric_limits<unsigned>::max()));
}

unsigned cpus_allowed() {
  const unsigned affinity = affinity_cpus();
  const unsigned quota = quota_cpus_of_groups();
  return quota != 0 ? std::min(affinity, quota) : affinity;
}

}  // namespace a_sort
