// The folders of this process's control groups, where Linux shows their limits.
#pragma once

#include <string>
#include <vector>

namespace a_sort {

struct GroupFolder {
  std::string path;  // no trailing slash
  bool v2;           // the unified hierarchy (cgroup v2), else the controller's own (v1)
};

// The folders under /sys/fs/cgroup of the groups that hold this process for `controller`
// ("memory", "cpu"): its own group first, then each group above it up to the root, in the
// unified hierarchy and in the controller's v1 hierarchy where it has one. A limit set on any
// of them binds the process. Empty where the system shows none.
std::vector<GroupFolder> control_group_folders(const std::string& controller);

// The first line of a file of a control group, or empty where it cannot be read.
std::string first_line(const std::string& path);

}  // namespace a_sort
