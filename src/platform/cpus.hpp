// How many threads the sort may keep busy: as many as the CPUs the process may use.
#pragma once

#include <string_view>

namespace a_sort {

// The CPUs of this process's affinity mask, no more than its control group's CPU quota
// allows (the least along its groups), and at least one.
unsigned cpus_allowed();

// The CPUs a quota of "QUOTA PERIOD" (microseconds of CPU time in each period, as cgroup v2's
// cpu.max holds it) lets a process keep busy, rounded up; 0 for none ("max", or v1's -1).
unsigned quota_cpus(std::string_view quota_and_period);

}  // namespace a_sort
