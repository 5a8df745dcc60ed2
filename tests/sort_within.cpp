// sort_within BYTES PEAK_FILE: the filter over the standard streams within the budget planned
// for BYTES bytes, as the program plans it for what the system allows, in a process of its
// own; PEAK_FILE gets the most that process held in memory at once, in bytes, and then how
// many of its merges were shared among threads. So a test can hold what a sort takes to the
// budget it was given, and know which merge it measured. (A process started from the test
// itself would count the test's own memory: a child's peak starts from its parent's at the
// fork.)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "external/memory_budget.hpp"
#include "external/split_merge.hpp"
#include "platform/system.hpp"
#include "sort_filter.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: sort_within BYTES PEAK_FILE\n", stderr);
    return 2;
  }
  int shared[2];
  if (pipe(shared) != 0) return 125;
  const pid_t child = fork();
  if (child < 0) return 125;
  if (child == 0) {
    close(shared[0]);
    a_sort::keep_memory_as_charged();
    const a_sort::Budget budget = a_sort::plan_budget(std::strtoull(argv[1], nullptr, 10));
    const int status = a_sort::sort_filter(stdin, stdout, stderr, budget);
    const std::size_t merges = a_sort::merges_shared();
    if (write(shared[1], &merges, sizeof merges) != sizeof merges) _exit(125);
    _exit(status);
  }
  close(shared[1]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 125;
  std::size_t merges = 0;  // none told by a child that did not end by itself
  if (read(shared[0], &merges, sizeof merges) != sizeof merges) merges = 0;
  std::FILE* peak = std::fopen(argv[2], "w");
  if (!peak) return 125;
  std::fprintf(peak, "%lld %zu\n", static_cast<long long>(usage.ru_maxrss) * 1024,  // KiB on Linux
               merges);
  std::fclose(peak);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
