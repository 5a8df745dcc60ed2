// The crew as built for Windows, run there (under wine in the tests): every part on a thread
// of its own, each thread with the stack the memory budget charges, every task once,
// failures carried back. Plain checks, as GoogleTest is not built for Windows here; the
// native crew_test holds the same cases for the std threads.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/system.hpp"
#include "platform/threads.hpp"

namespace {

int failures = 0;

void check(bool ok, const char* what, unsigned size, int step) {
  if (ok) return;
  ++failures;
  std::printf("FAILED: %s (%u threads, step %d)\n", what, size, step);
}

// Each part waits until all have begun: parts run in turn would wait until the deadline,
// and after it no part waits again.
void every_part_at_once() {
  std::atomic<bool> together{true};
  for (const unsigned size : {2u, 3u, 8u}) {
    a_sort::Crew crew(size);
    for (int step = 0; step < 3; ++step) {
      std::atomic<unsigned> begun{0};
      std::vector<DWORD> threads(size);
      std::vector<std::size_t> stacks(size);
      crew.each(size, [&](unsigned part) {
        threads[part] = GetCurrentThreadId();
        ULONG_PTR low = 0;
        ULONG_PTR high = 0;
        GetCurrentThreadStackLimits(&low, &high);
        stacks[part] = high - low;
        begun.fetch_add(1);
        const ULONGLONG deadline = GetTickCount64() + 20000;
        while (begun.load() < size && together.load()) {
          if (GetTickCount64() > deadline) together = false;
          Sleep(1);
        }
      });
      check(together, "every part begun before any ended", size, step);
      check(std::set(threads.begin(), threads.end()).size() == size, "a thread for each part", size,
            step);
      check(crew.narrowest() == size, "narrowest() is the crew's size", size, step);
      // Part 0 runs on the calling thread, the main one, whose stack is the program's own.
      for (unsigned part = 1; part < size; ++part) {
        check(stacks[part] == a_sort::thread_stack_size, "the stack the budget charges", size,
              step);
      }
    }
  }
}

void every_task_once() {
  for (const unsigned size : {1u, 2u, 3u, 8u}) {
    a_sort::Crew crew(size);
    for (const std::size_t tasks : {0u, 1u, 7u, 1000u}) {
      std::vector<int> done(tasks);
      crew.share(tasks, size, [&](std::size_t task, unsigned) { ++done[task]; });
      check(done == std::vector<int>(tasks, 1), "every task once", size, static_cast<int>(tasks));
    }
  }
}

void failures_carried_back() {
  a_sort::Crew crew(4);
  for (unsigned failing = 0; failing < 4; ++failing) {
    std::vector<int> done(4);
    bool thrown = false;
    try {
      crew.each(4, [&](unsigned part) {
        done[part] = 1;
        if (part == failing) throw std::runtime_error("part");
      });
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    check(thrown, "the failure carried back", 4, static_cast<int>(failing));
    check(done == std::vector<int>(4, 1), "every part done despite it", 4,
          static_cast<int>(failing));
  }
}

void in_turn_within_a_part() {
  a_sort::Crew crew(3);
  std::atomic<int> elsewhere{0};
  std::atomic<int> inner{0};
  crew.each(3, [&](unsigned) {
    const DWORD here = GetCurrentThreadId();
    crew.each(3, [&](unsigned) {
      if (GetCurrentThreadId() != here) ++elsewhere;
      ++inner;
    });
  });
  check(elsewhere == 0 && inner == 9, "inner parts in turn on their thread", 3, 0);
}

}  // namespace

int main() {
  every_part_at_once();
  every_task_once();
  failures_carried_back();
  in_turn_within_a_part();
  std::printf("crew on Windows: %d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
