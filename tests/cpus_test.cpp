// How many threads the sort takes: the CPUs of the affinity mask, bounded by the control
// group's CPU quota.
#include "platform/cpus.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace a_sort {
namespace {

TEST(QuotaCpus, RoundsTheQuotaUpToWholeCpus) {
  const struct {
    const char* quota;
    unsigned cpus;
  } cases[] = {
      {"max 100000", 0},     {"-1 100000", 0},     {"", 0},
      {"100000", 0},         {"100000 0", 0},      {"0 100000", 0},
      {"x 100000", 0},       {"100000 100000", 1}, {"50000 100000", 1},
      {"1 100000", 1},       {"150000 100000", 2}, {"200000 100000", 2},
      {"200001 100000", 3},  {"800000 100000", 8}, {"2500000 1000000", 3},
      {"100000 100000x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(quota_cpus(c.quota), c.cpus) << '"' << c.quota << '"';
}

// cpus_allowed() on a thread whose affinity mask holds the first `count` CPUs it may use.
unsigned allowed_on(unsigned count) {
  unsigned allowed = 0;
  std::thread([&] {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    sched_getaffinity(0, sizeof mine, &mine);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
      if (CPU_ISSET(cpu, &mine)) {
        CPU_SET(cpu, &set);
        ++taken;
      }
    }
    if (sched_setaffinity(0, sizeof set, &set) == 0) allowed = cpus_allowed();
  }).join();
  return allowed;
}

TEST(CpusAllowed, AreTheCpusOfTheAffinityMask) {
  EXPECT_EQ(allowed_on(1), 1u);
  const unsigned all = allowed_on(CPU_SETSIZE);
  ASSERT_GE(all, 1u);
  // A control group's quota may allow fewer than the mask, never more.
  for (unsigned count = 2; count <= 4; ++count) {
    if (count > all) break;
    EXPECT_EQ(allowed_on(count), std::min(count, all)) << count << " CPUs";
  }
}

// The group this process is in for `controller` on cgroup v1 (its hierarchy's folder), or
// on v2; empty where there is none.
std::string own_group(bool v2) {
  std::ifstream self("/proc/self/cgroup");
  for (std::string line; std::getline(self, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (v2 && controllers.empty()) return "/sys/fs/cgroup" + path;
    if (!v2 && ("," + controllers + ",").find(",cpu,") != std::string::npos) {
      return "/sys/fs/cgroup/" + controllers + path;
    }
  }
  return "";
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.flush();
  return static_cast<bool>(file);
}

// In a child process moved into a new group under `parent` whose quota is half a CPU:
// cpus_allowed() with every CPU of the mask, or -1 when the group cannot be made.
int allowed_in_half_a_cpu(const std::string& parent, bool v2, std::string& why) {
  const std::string group = parent + "/a_sort_cpus_test_" + std::to_string(getpid());
  if (mkdir(group.c_str(), 0755) != 0) {
    why = "cannot make " + group + ": " + std::strerror(errno);
    return -1;
  }
  const bool quota = v2 ? write_file(group + "/cpu.max", "50000 100000")
                        : write_file(group + "/cpu.cfs_period_us", "100000") &&
                              write_file(group + "/cpu.cfs_quota_us", "50000");
  int result = -1;
  int fds[2];
  if (!quota) {
    why = "cannot set a CPU quota in " + group;
  } else if (pipe(fds) == 0) {
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      int allowed = -1;
      if (write_file(group + "/cgroup.procs", std::to_string(getpid()))) {
        allowed = static_cast<int>(cpus_allowed());
      }
      static_cast<void>(write(fds[1], &allowed, sizeof allowed));
      _exit(0);
    }
    close(fds[1]);
    if (read(fds[0], &result, sizeof result) != sizeof result) result = -1;
    close(fds[0]);
    waitpid(child, nullptr, 0);
    if (result < 0) why = "cannot move a process into " + group;
  }
  rmdir(group.c_str());
  return result;
}

TEST(CpusAllowed, AreNoMoreThanTheControlGroupsQuota) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a control group";
  if (allowed_on(CPU_SETSIZE) < 2) GTEST_SKIP() << "needs two CPUs to tell the quota";
  std::string why = "no cpu controller in /proc/self/cgroup";
  for (const bool v2 : {false, true}) {
    const std::string parent = own_group(v2);
    if (parent.empty()) continue;
    const int allowed = allowed_in_half_a_cpu(parent, v2, why);
    if (allowed < 0) continue;
    EXPECT_EQ(allowed, 1) << (v2 ? "v2" : "v1") << " group under " << parent;
    return;
  }
  GTEST_SKIP() << why;
}

}  // namespace
}  // namespace a_sort
