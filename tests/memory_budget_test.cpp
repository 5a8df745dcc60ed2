// What a sort holds against what it was allowed, as a process: its peak within the budget
// it was given over the inputs that cost most per byte, in memory and through runs; under
// every address-space limit from the least that works up, the model's output; under a control
// group's memory limit, never killed; and never more runs open than files may be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "first_difference.hpp"
#include "generated_lines.hpp"
#include "reference.hpp"
#include "run_program.hpp"

namespace a_sort::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ASAN() \
  GTEST_SKIP() << "AddressSanitizer's own memory would be counted and limited with the program's"
#else
#define SKIP_UNDER_ASAN() static_cast<void>(0)
#endif

constexpr std::size_t mib = std::size_t{1} << 20;

// `count` lines made by `line(i)`, each ending in LF.
template <class Line>
std::string lines_of(std::size_t count, Line line) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += std::string(line(i)) + "\n";
  return s;
}

// A lower-case Windows-1251 letter.
char letter(std::mt19937& rng) { return static_cast<char>(0xE0 + rng() % 32); }

std::string letters(std::mt19937& rng, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += letter(rng);
  return s;
}

struct Shape {
  const char* name;
  std::string input;
};

// Inputs that cost the sort most for their size: a line table entry for every one or two
// bytes, a bucket that holds every line, keys that tie far past their first chunks (with a
// table per line for the ties, or too many lines for one), lines longer than a block.
std::vector<Shape> costly_shapes(std::size_t lines) {
  std::mt19937 rng(5);
  const std::string prefix(126, '\xE0');
  std::vector<Shape> shapes = {
      // Now and then a line that is not empty, so that they are not all equal.
      {"empty_lines", lines_of(lines, [](std::size_t i) { return i % 1000 == 999 ? "\xFF" : ""; })},
      {"one_byte_lines", lines_of(lines, [&](std::size_t) { return std::string(1, letter(rng)); })},
      {"two_byte_lines", lines_of(lines, [&](std::size_t) { return letters(rng, 2); })},
      {"two_symbols_shared",
       lines_of(lines, [&](std::size_t) { return "\xE0\xE0" + letters(rng, 3); })},
      {"shared_prefix_127_bytes",
       lines_of(lines / 16, [&](std::size_t) { return prefix + letter(rng); })},
      {"shared_prefix_30_bytes",
       lines_of(lines / 4, [&](std::size_t) { return prefix.substr(0, 28) + letter(rng); })},
      {"long_lines",
       lines_of(lines / 20000, [&](std::size_t) { return letters(rng, 20000 + rng() % 100000); })},
      // Copies of a line of letters that a merge's buffers hold whole: keys that tie to their
      // end across runs, however long.
      {"copies_of_a_long_line", lines_of(12, [&, line = letters(rng, std::min(lines * 4, 2 * mib))](
                                                 std::size_t) { return line; })},
      // Longer than the block of a budget of some tens of MiB: copied through a run of its own.
      {"line_longer_than_a_block",
       lines_of(3, [&](std::size_t i) { return letters(rng, i == 1 ? lines * 10 : 1000); })},
      // The buckets take three symbols: here every line shares them, so one bucket holds all
      // and its tables one entry for each line; more lines than a block holds, so that a run
      // has its tables beside a full block.
      {"one_bucket",
       lines_of(3 * lines, [&](std::size_t) { return "\xE0\xE0\xE0" + letters(rng, 3); })},
  };
  // A line below the rest first and one above them last, so that none is in order already.
  for (Shape& shape : shapes) shape.input = "\xE0\n" + shape.input + "\xFF\n";
  return shapes;
}

// What the process of sort_within held at most at once, and how many of its merges were
// shared among threads, from the file it wrote.
struct Measured {
  std::size_t peak = 0;
  std::size_t merges_shared = 0;
};

Measured read_measured(const std::string& path) {
  std::ifstream file(path);
  Measured measured;
  file >> measured.peak >> measured.merges_shared;
  return measured;
}

// The sort_within program: the filter within the budget planned for `allowed` bytes; what it
// held goes to `measured`.
Result run_sort_within(const std::string& input, std::size_t allowed, Measured& measured) {
  const std::string peak_file = ::testing::TempDir() + "/a_sort_peak_" + std::to_string(getpid());
  const Result r = run_program(
      {.input = input, .program = SORT_WITHIN_PATH, .args = {std::to_string(allowed), peak_file}});
  measured = read_measured(peak_file);
  unlink(peak_file.c_str());
  return r;
}

// Sorts `shape` within `allowed` bytes and expects the model's bytes, held in no more than
// the budget beside `base`, the peak for an empty input. Returns what it held.
Measured expect_sorted_within(const Shape& shape, std::size_t allowed, std::size_t base) {
  Measured measured;
  const Result r = run_sort_within(shape.input, allowed, measured);
  const std::string what =
      std::string(shape.name) + ", " + std::to_string(shape.input.size()) + " bytes";
  EXPECT_EQ(r.status, 0) << what << ": " << r.err;
  EXPECT_EQ(first_difference(r.out, reference_sort(shape.input)), "") << what;
  EXPECT_LE(measured.peak, base + allowed)
      << what << ": " << (measured.peak - base) / 1024 << " KiB held beside " << base / 1024
      << " KiB for an empty input";
  return measured;
}

// The peak of the filter for an empty input within `allowed` bytes.
std::size_t base_peak(std::size_t allowed) {
  Measured base;
  EXPECT_EQ(run_sort_within("", allowed, base).status, 0);
  return base.peak;
}

// Each shape, small enough to be sorted in memory and large enough to go through runs: the
// process holds no more than it did for an empty input and the budget beside it.
TEST(MemoryBudget, PeakWithinTheBudgetGiven) {
  SKIP_UNDER_ASAN();
  constexpr std::size_t allowed = 16 * mib;
  const std::size_t base = base_peak(allowed);
  for (const std::size_t lines : {std::size_t{60000}, std::size_t{500000}}) {
    for (const Shape& shape : costly_shapes(lines)) {
      EXPECT_GT(expect_sorted_within(shape, allowed, base).peak, base) << shape.name;
    }
  }
}

// The same for inputs that take many runs, under a budget of one thread and one that holds
// two, where the last merge is shared among the threads (as it must be for some shapes
// here, or this would not test it): that merge stays within the budget too.
TEST(MemoryBudget, PeakWithinTheBudgetWhenTheMergeIsShared) {
  SKIP_UNDER_ASAN();
  const struct {
    std::size_t allowed;
    bool shares;  // whether some merge must be shared
  } budgets[] = {{48 * mib, false}, {64 * mib, true}};
  for (const auto& [allowed, shares] : budgets) {
    const std::size_t base = base_peak(allowed);
    bool shared = false;
    for (const Shape& shape : costly_shapes(1500000)) {
      shared = expect_sorted_within(shape, allowed, base).merges_shared > 0 || shared;
    }
    EXPECT_TRUE(shared || !shares) << "no merge shared within " << allowed / mib << " MiB";
  }
}

// Lines of dictionary length, of every byte class, LF and CR LF mixed: about `size` bytes.
std::string dictionary_lines(std::size_t size) {
  const std::vector<std::string> pool = generated_lines(9, 20000);
  std::mt19937 rng(9);
  std::string input;
  while (input.size() < size) {
    input += pool[rng() % pool.size()].substr(0, 4 + rng() % 40) + (rng() % 4 ? "\n" : "\r\n");
  }
  return input;
}

// Short lines of one to three letters: many lines a run, and so many runs a megabyte.
std::string short_lines(std::size_t size) {
  std::mt19937 rng(26);
  std::string input;
  while (input.size() < size) input += letters(rng, 1 + rng() % 3) + "\n";
  return input;
}

struct LimitSweep {
  const char* name;
  std::string input;
  std::size_t open_files;  // 0: no limit
};

// Under address-space limits rising a MiB at a time from the least the program starts
// under: out of memory, with nothing written, until the first limit that sorts, and the
// model's output under every limit after it. Also with many runs, so many that, with few
// files open at once, they are merged while the input is still read.
TEST(MemoryBudget, EveryAddressSpaceLimitAboveTheLeastSorts) {
  SKIP_UNDER_ASAN();
  std::size_t start = 4 * mib;
  while (run_program({.input = "", .address_space = start}).status != 0) {
    start += mib;
    ASSERT_LT(start, 64 * mib) << "an empty input sorts under no limit tried";
  }
  const LimitSweep sweeps[] = {
      {"dictionary lines", dictionary_lines(6 * mib), 0},
      {"short lines, merged while read", short_lines(8 * mib), 40},
  };
  for (const LimitSweep& sweep : sweeps) {
    const std::string expected = reference_sort(sweep.input);
    std::size_t least = 0;
    for (std::size_t limit = start; limit <= start + 24 * mib; limit += mib) {
      const Result r = run_program(
          {.input = sweep.input, .address_space = limit, .open_files = sweep.open_files});
      const std::string what =
          std::string(sweep.name) + ", " + std::to_string(limit / mib) + " MiB";
      if (least == 0 && r.status != 0) {
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.err, "a_sort: out of memory\n") << what;
        EXPECT_EQ(r.out, "") << what;
        continue;
      }
      if (least == 0) least = limit;
      EXPECT_EQ(r.status, 0) << what << ", above the least that sorted, " << least / mib
                             << " MiB: " << r.err;
      EXPECT_EQ(first_difference(r.out, expected), "") << what;
    }
    EXPECT_NE(least, 0u) << sweep.name << ": no limit up to " << start / mib + 24 << " MiB sorted";
  }
}

// Lines of one letter, two letters in turn `pairs` times, and their order: short lines, so
// that each run holds few bytes, in a plain order.
std::pair<std::string, std::string> two_letters_in_turn(int pairs) {
  std::string input;
  std::string expected;
  for (int i = 0; i < pairs; ++i) input += "\xE1\n\xE0\n";
  for (int i = 0; i < pairs; ++i) expected += "\xE0\n";
  for (int i = 0; i < pairs; ++i) expected += "\xE1\n";
  return {input, expected};
}

// Far more runs than files may be open: merged while reading and in passes, never more
// open at once than the limit allows.
TEST(MemoryBudget, RunsStayWithinTheOpenFileLimit) {
  SKIP_UNDER_ASAN();
  const auto [input, expected] = two_letters_in_turn(2 << 20);
  const Result r = run_program({.input = input, .address_space = 16 * mib, .open_files = 20});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(first_difference(r.out, expected), "");
}

// Descriptors a caller leaves open count against the limit: the runs merged at once are
// fewer by as many, down to a few.
TEST(MemoryBudget, RunsStayWithinTheFilesLeftBesideInheritedOnes) {
  SKIP_UNDER_ASAN();
  const auto [input, expected] = two_letters_in_turn(1 << 20);
  for (const std::size_t inherited : {0u, 24u, 46u, 54u}) {
    const Result r = run_program({.input = input,
                                  .address_space = 16 * mib,
                                  .open_files = 64,
                                  .inherited_files = inherited});
    EXPECT_EQ(r.status, 0) << inherited << " inherited: " << r.err;
    EXPECT_EQ(first_difference(r.out, expected), "") << inherited << " inherited";
  }
}

// A memory control group of its own for a child of the test, under the test's own group,
// limited to `limit` bytes: cgroup v2 (memory.max) or v1 (memory.limit_in_bytes). Made only
// where the memory controller can be had here; otherwise `why` says what is missing.
class MemoryGroup {
 public:
  MemoryGroup(std::size_t limit) {
    std::ifstream self("/proc/self/cgroup");
    for (std::string line; std::getline(self, line);) {
      // "0::/path" (v2) or "N:memory,...:/path" (v1).
      const std::size_t first = line.find(':');
      const std::size_t second = line.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
      const std::string path = line.substr(second + 1);
      const std::string sub = path == "/" ? "" : path;
      if (controllers == ",,") {
        std::ifstream available("/sys/fs/cgroup" + sub + "/cgroup.controllers");
        std::string list;
        std::getline(available, list);
        if ((" " + list + " ").find(" memory ") == std::string::npos) continue;
        // The memory controller for the groups below; refused where the group holds
        // processes itself, which only the root may.
        std::ofstream("/sys/fs/cgroup" + sub + "/cgroup.subtree_control") << "+memory";
        if (make("/sys/fs/cgroup" + sub, "memory.max", limit)) {
          v2_ = true;
          return;
        }
      } else if (controllers.find(",memory,") != std::string::npos) {
        if (make("/sys/fs/cgroup/memory" + sub, "memory.limit_in_bytes", limit)) return;
      }
    }
    if (why_.empty()) why_ = "no memory controller of a control group in /proc/self/cgroup";
  }
  ~MemoryGroup() {
    if (!path_.empty()) rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  const std::string& why() const { return why_; }
  bool v2() const { return v2_; }
  const char* limit_file() const { return v2_ ? "memory.max" : "memory.limit_in_bytes"; }

 private:
  bool make(const std::string& parent, const std::string& limit_file, std::size_t limit) {
    const std::string path = parent + "/a_sort_test_" + std::to_string(getpid());
    if (mkdir(path.c_str(), 0755) != 0) {
      why_ = "cannot make a group in " + parent + ": " + std::strerror(errno);
      return false;
    }
    std::ofstream file(path + "/" + limit_file);
    if (!(file << limit << std::flush)) {
      why_ = "cannot set " + path + "/" + limit_file;
      rmdir(path.c_str());
      return false;
    }
    path_ = path;
    return true;
  }

  std::string path_;
  std::string why_;
  bool v2_ = false;
};

// A group below `group` with no limit of its own, whose processes `group`'s limit binds.
class UnlimitedBelow {
 public:
  explicit UnlimitedBelow(const MemoryGroup& group) : path_(group.path() + "/unlimited") {
    // In the unified hierarchy the memory controller goes to the groups below too, so that
    // this one has a limit file, which says "max".
    if (group.v2()) std::ofstream(group.path() + "/cgroup.subtree_control") << "+memory";
    if (mkdir(path_.c_str(), 0755) != 0) path_.clear();
  }
  ~UnlimitedBelow() {
    if (!path_.empty()) rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Under a control group's limit the kernel does not fail an allocation, it ends the
// process; it counts the page cache of the files written too. From 32 MiB up the program
// must keep all of it inside: an input larger than the limit sorts, through runs, and the
// process is never killed; also in a group below the limited one, without a limit of its
// own, which the limit above binds all the same.
TEST(MemoryBudget, UnderAControlGroupLimitNeverKilled) {
  SKIP_UNDER_ASAN();
  const std::string input = dictionary_lines(24 * mib);
  const std::string expected = reference_sort(input);
  for (const std::size_t limit : {32 * mib, 40 * mib}) {
    const MemoryGroup group(limit);
    if (group.path().empty()) GTEST_SKIP() << "no control group to limit: " << group.why();
    // The process in the limited group, or in a group below it without a limit of its own.
    const UnlimitedBelow below(group);
    ASSERT_NE(below.path(), "") << "cannot make a group in " << group.path() << ": "
                                << std::strerror(errno);
    std::ifstream below_limit(below.path() + "/" + group.limit_file());
    std::uint64_t own_limit = 0;
    ASSERT_TRUE(!(below_limit >> own_limit) || own_limit > (std::uint64_t{1} << 62))
        << below.path() << " has a limit of its own: " << own_limit;
    for (const std::string* place : {&group.path(), &below.path()}) {
      for (const In in : {In::file, In::pipe}) {
        const Result r = run_program({.input = input, .in = in, .control_group = *place});
        const std::string what = std::to_string(limit / mib) + " MiB, from a " +
                                 (in == In::file ? "file" : "pipe") +
                                 (place == &group.path() ? "" : ", in an unlimited group below");
        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
        EXPECT_EQ(first_difference(r.out, expected), "") << what;
      }
    }
  }
}

}  // namespace
}  // namespace a_sort::testing
