// The last merge shared among threads, on runs made as the filter makes them, with memory
// small enough that the runs are cut into many slices and waves: the model's bytes on any
// number of threads, and a failure on any thread reported as from one.
#include "external/split_merge.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cp1251.hpp"
#include "external/runs.hpp"
#include "external/temp_file.hpp"
#include "facts/input_form.hpp"
#include "failure.hpp"
#include "first_difference.hpp"
#include "generated_lines.hpp"
#include "read_stream.hpp"
#include "reference.hpp"

namespace a_sort::testing {
namespace {

constexpr std::size_t memory = std::size_t{8} << 20;  // slices of tens of KiB, waves of 2 MiB

// About eight runs of `input`, made as the filter makes them.
struct Runs {
  explicit Runs(const std::string& input) : form(decide_form(input, true)), crew(1) {
    Budget budget{};
    budget.run_lines =
        static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n')) / 8 + 1;
    budget.fan_in = budget.open_runs = 1000;  // no merge while reading
    RunMaker maker(budget, form, crew);
    const std::size_t whole = input.rfind('\n') + 1;
    maker.add_lines(std::string_view(input).substr(0, whole));
    if (whole < input.size()) maker.add_unterminated(std::string_view(input).substr(whole));
    runs = std::move(maker.runs());
  }
  InputForm form;
  Crew crew;
  std::vector<Run> runs;
};

// The merge of all runs on `threads` threads into a file, or the failure it threw.
struct Merged {
  bool split = false;
  std::string out;
  std::string failure;
};

Merged merge_on(const Runs& made, unsigned threads, std::FILE* to = nullptr) {
  Merged merged;
  std::FILE* const file = to ? to : std::tmpfile();
  Crew crew(threads);
  try {
    Output out(file);
    merged.split = merge_split(made.runs, out, memory, made.form, crew);
    out.finish();
  } catch (const Failure& f) {
    merged.failure = f.what;
  }
  if (!to) {
    merged.out = read_stream(file);
    std::fclose(file);
  }
  return merged;
}

// Windows-1251 lines with CR LF and LF mixed: some longer than a slice, one longer than a
// wave, and the last without its line end.
std::string mixed_lines() {
  std::string input = testing::mixed_lines({.seed = 21,
                                            .size = std::size_t{3} << 19,
                                            .long_every = 2000,
                                            .long_least = 100000,
                                            .long_spread = 200000,
                                            .letter = '\xE0',
                                            .long_end = ","});
  input.insert(input.find('\n', input.size() / 2) + 1,
               std::string(std::size_t{3} << 20, '\xE5') + "\n");
  input.pop_back();
  return input;
}

// Few keys written many ways: cuts fall among lines of equal keys, which input order must
// settle across runs.
std::string equal_keys() { return testing::equal_keys({.seed = 5, .size = std::size_t{1} << 20}); }

// Sorted already: each run holds keys of its own, apart from the others'.
std::string sorted_lines() {
  std::string input = reference_sort(equal_keys() + mixed_lines());
  return input;
}

// UTF-8 with lines of Windows-1251 among it, each read in its own encoding.
std::string utf8_lines() {
  std::mt19937 rng(8);
  const std::vector<std::string> pool = generated_lines(8, 5000);
  std::string input;
  while (input.size() < (std::size_t{1} << 20)) {
    const std::string& line = pool[rng() % pool.size()];
    input += (rng() % 50 ? utf8_of_cp1251(line) : line) + "\n";
  }
  return input;
}

TEST(SplitMerge, GivesTheModelsBytesOnTwoThreeAndEightThreads) {
  const struct {
    const char* what;
    std::string input;
  } cases[] = {{"mixed lines", mixed_lines()},
               {"equal keys", equal_keys()},
               {"sorted", sorted_lines()},
               {"UTF-8", utf8_lines()}};
  for (const auto& [what, input] : cases) {
    const std::string expected = reference_sort(input);
    EXPECT_FALSE(merge_on(Runs(input), 1).split) << what << ": one thread merges alone";
    for (const unsigned threads : {2u, 3u, 8u}) {
      const Runs made(input);  // a merge uses its runs up
      ASSERT_GE(made.runs.size(), 4u) << what;
      const Merged merged = merge_on(made, threads);
      EXPECT_TRUE(merged.split) << what << ", " << threads << " threads";
      EXPECT_EQ(merged.failure, "") << what;
      EXPECT_EQ(first_difference(merged.out, expected), "")
          << what << ", " << threads << " threads";
    }
  }
}

// A run that cannot be read, and an output that cannot be written: the merge throws the
// failure of whichever thread met it, once all have stopped.
TEST(SplitMerge, AFailureOnAnyThreadIsThrown) {
  for (const unsigned threads : {2u, 8u}) {
    {
      Runs made(mixed_lines());
      const int unreadable = open("/dev/null", O_WRONLY);
      ASSERT_GE(unreadable, 0);
      ASSERT_GE(dup2(unreadable, fileno(made.runs.back().file.stream())), 0);
      close(unreadable);
      const Merged merged = merge_on(made, threads);
      EXPECT_EQ(merged.failure, temp_read_failure()) << threads << " threads";
    }
    {
      const Runs made(mixed_lines());
      std::FILE* full = std::fopen("/dev/full", "wb");
      ASSERT_NE(full, nullptr);
      const Merged merged = merge_on(made, threads, full);
      std::fclose(full);
      EXPECT_EQ(merged.failure, cannot_write) << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace a_sort::testing
