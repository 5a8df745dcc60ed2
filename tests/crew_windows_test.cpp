// The crew as built for Windows, run there (under wine in the tests): every part on a thread
// of its own, each thread with the stack the memory budget charges, every task once,
// failures carried back; and the whole filter on its threads. Plain checks, as GoogleTest
// is not built for Windows here; the native crew_test holds the same crew cases for the std
// threads.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "generated_lines.hpp"
#include "platform/system.hpp"
#include "platform/threads.hpp"
#include "read_stream.hpp"
#include "sort_filter.hpp"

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

// The bytes the whole filter writes for `input` within `budget`, from a file to a file.
std::string filtered(const std::string& input, const a_sort::Budget& budget) {
  const std::string path = a_sort::temp_directory() + "\\a_sort-threads-check.out";
  std::FILE* in = a_sort::open_temp_file(a_sort::temp_directory());
  std::FILE* out = std::fopen(path.c_str(), "w+b");
  if (!in || !out) throw std::runtime_error("cannot make the check's files");
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  if (a_sort::sort_filter(in, out, stderr, budget) != 0) ++failures;  // closes `out`
  std::fclose(in);
  out = std::fopen(path.c_str(), "rb");
  const std::string bytes = out ? a_sort::testing::read_stream(out) : "";
  if (out) std::fclose(out);
  std::remove(path.c_str());
  return bytes;
}

// The lines of `bytes`, each up to its LF, in byte order.
std::vector<std::string> as_sorted_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
    lines.push_back(bytes.substr(at, end - at));
    at = end;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Every step the sort shares out, on Windows threads: the same bytes on two, three and
// eight threads as on one, in memory and through runs. The input is large enough for
// eight parts, and holds a line larger than the blocks the output is gathered in.
void the_filter_on_every_thread_count() {
  std::mt19937 rng(18);
  const std::vector<std::string> pool = a_sort::testing::generated_lines(18, 4000);
  std::string input;
  while (input.size() < (std::size_t{9} << 19)) {
    std::string line = pool[rng() % pool.size()];
    std::replace(line.begin(), line.end(), '\n', 'x');
    input += line.substr(0, rng() % 4 == 0 ? line.size() : 30) + (rng() % 4 ? "\n" : "\r\n");
  }
  input.insert(input.find('\n', input.size() / 3) + 1,
               std::string(std::size_t{3} << 19, '\xE5') + "\n");
  // Each CR LF is read as LF on Windows.
  std::string read_as;
  for (std::size_t at = 0; at < input.size(); ++at) {
    if (input[at] != '\r' || at + 1 == input.size() || input[at + 1] != '\n') read_as += input[at];
  }
  const std::vector<std::string> lines = as_sorted_lines(read_as);
  for (const std::size_t block : {SIZE_MAX, std::size_t{9} << 19}) {
    std::string one;
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      a_sort::Budget budget = a_sort::plan_budget(std::uint64_t{1} << 30, threads);
      budget.in_memory = std::min(budget.in_memory, block);
      const std::string bytes = filtered(input, budget);
      if (threads == 1) one = bytes;
      check(as_sorted_lines(bytes) == lines, "every line written once", threads, 0);
      check(bytes == one, "the bytes of one thread", threads, block == SIZE_MAX ? 0 : 1);
    }
  }
}

}  // namespace

int main() {
  every_part_at_once();
  every_task_once();
  failures_carried_back();
  in_turn_within_a_part();
  the_filter_on_every_thread_count();
  std::printf("crew on Windows: %d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
