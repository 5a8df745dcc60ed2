#include "platform/control_group.hpp"

#include <algorithm>
#include <fstream>

namespace a_sort {

std::vector<GroupFolder> control_group_folders(const std::string& controller) {
  std::vector<GroupFolder> folders;
  std::ifstream self("/proc/self/cgroup");
  for (std::string line; std::getline(self, line);) {
    // "0::/path" (v2) or "N:cpu,cpuacct:/path" (v1, possibly with other controllers).
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const bool v2 = controllers.empty();
    if (!v2 && ("," + controllers + ",").find("," + controller + ",") == std::string::npos) {
      continue;
    }
    // A v1 hierarchy is mounted under the names of its controllers joined by commas.
    const std::string root = "/sys/fs/cgroup" + (v2 ? std::string() : "/" + controllers);
    // Inside a container the group may be shown by its path on the host, which is not
    // mounted here; the groups above it, up to the container's root, still are.
    for (std::string path = line.substr(second + 1);;) {
      folders.push_back({root + (path == "/" ? "" : path), v2});
      if (path.empty() || path == "/") break;
      path = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
    }
  }
  return folders;
}

std::string first_line(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

}  // namespace a_sort
