// Each allocation the filter makes, made to fail in turn: the filter then ends with "out of
// memory" and nothing written, or writes the whole output, never a part of it. The
// allocations are counted and failed by replacing the global operator new in this program
// alone; the filter runs in a child process, so that one failed allocation cannot harm the
// next run.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "external/memory_budget.hpp"
#include "first_difference.hpp"
#include "generated_lines.hpp"
#include "reference.hpp"
#include "run_program.hpp"
#include "sort_filter.hpp"

namespace {

// Shared with the child that runs the filter, so that the test sees how many allocations it
// made while armed.
struct Allocations {
  std::atomic<long> made{0};
  std::atomic<long> fail_at{-1};  // the allocation to fail; -1 for none
};

Allocations* shared_allocations() {
  static Allocations* const shared = [] {
    void* p = mmap(nullptr, sizeof(Allocations), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                   -1, 0);
    if (p == MAP_FAILED) std::abort();
    return new (p) Allocations;
  }();
  return shared;
}

// Set in the child alone, for the filter's allocations; the test's own are not counted.
std::atomic<bool> armed{false};

// Null where the allocation is the one to fail.
void* allocate(std::size_t size, std::size_t alignment) {
  static Allocations* const counts = shared_allocations();
  if (armed.load(std::memory_order_relaxed) &&
      counts->made.fetch_add(1, std::memory_order_relaxed) ==
          counts->fail_at.load(std::memory_order_relaxed)) {
    return nullptr;
  }
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* p = nullptr;
  return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  void* p = allocate(size, alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_throw(size, 0); }
void* operator new[](std::size_t size) { return allocate_or_throw(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  return allocate_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return allocate_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace a_sort::testing {
namespace {

struct Case {
  const char* name;
  std::size_t size;   // bytes of input
  std::size_t block;  // budget.in_memory: smaller than the input sorts it in runs
  std::size_t merge;  // budget.merge
  unsigned threads;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EachAllocationFails : public ::testing::TestWithParam<Case> {};

TEST_P(EachAllocationFails, WritesAllOrNothing) {
  const Case& c = GetParam();
  const std::vector<std::string> pool = generated_lines(c.threads * 7 + 3, 3000);
  std::mt19937 rng(5);
  std::string input;
  while (input.size() < c.size) input += pool[rng() % pool.size()] + "\n";
  const std::string expected = reference_sort(input);
  Budget budget = plan_budget(std::uint64_t{1} << 30, c.threads);
  budget.in_memory = std::min(budget.in_memory, c.block);
  budget.merge = std::min(budget.merge, c.merge);
  Allocations& counts = *shared_allocations();
  const auto run = [&](long fail_at) {
    counts.made = 0;
    counts.fail_at = fail_at;
    return run_program({.input = input, .instead = [&] {
                          armed = true;
                          const int status = sort_filter(stdin, stdout, stderr, budget);
                          armed = false;
                          return status;
                        }});
  };
  const Result whole = run(-1);
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(first_difference(whole.out, expected), "");
  const long made = counts.made;
  long out_of_memory = 0;
  // The count may differ a little from run to run, with the threads' timing: each run's own
  // tells whether its failure came.
  for (long n = 0;; ++n) {
    const Result r = run(n);
    if (counts.made <= n) break;  // the filter made fewer allocations this time
    if (r.status == 0) {
      EXPECT_EQ(r.err, "") << "allocation " << n << " failed";
      EXPECT_EQ(first_difference(r.out, expected), "") << "allocation " << n << " failed";
    } else {
      ++out_of_memory;
      EXPECT_EQ(r.status, 2) << "allocation " << n << " failed";
      EXPECT_EQ(r.err, "a_sort: out of memory\n") << "allocation " << n << " failed";
      EXPECT_EQ(r.out.size(), 0u) << "allocation " << n << " failed";
    }
    if (::testing::Test::HasFailure()) break;  // one failed allocation tells the fault
  }
  EXPECT_GT(made, 0);
  EXPECT_GT(out_of_memory, 0) << "no failed allocation of " << made << " ended the filter";
}

// Written by the threads in blocks, several rounds of them, or by one thread; merged by the
// threads side by side, or by one merge.
INSTANTIATE_TEST_SUITE_P(
    Paths, EachAllocationFails,
    ::testing::Values(Case{"in_memory_by_blocks", std::size_t{5} << 19, SIZE_MAX, SIZE_MAX, 2},
                      Case{"in_memory_one_thread", std::size_t{3} << 19, SIZE_MAX, SIZE_MAX, 1},
                      Case{"runs_merged_by_slices", std::size_t{3} << 19, std::size_t{1} << 18,
                           std::size_t{4} << 20, 2},
                      Case{"runs_one_merge", std::size_t{3} << 19, std::size_t{1} << 18, SIZE_MAX,
                           1}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace a_sort::testing
