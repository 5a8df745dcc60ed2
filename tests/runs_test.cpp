// Runs made as the filter makes them, checked one by one: each holds the next lines of the
// input, as many as a run takes, in the model's order, on any number of threads.
#include "external/runs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cp1251.hpp"
#include "external/memory_budget.hpp"
#include "facts/input_form.hpp"
#include "facts/line_ends_by_part.hpp"
#include "first_difference.hpp"
#include "generated_lines.hpp"
#include "reference.hpp"

namespace a_sort::testing {
namespace {

// Windows-1251 lines with CR LF and LF mixed, now and then one of tens of kilobytes.
std::string mixed_lines() {
  return testing::mixed_lines({.seed = 31,
                               .size = std::size_t{3} << 20,
                               .long_every = 3000,
                               .long_least = 10000,
                               .long_spread = 50000,
                               .letter = '\xE5',
                               .long_end = "-"});
}

// Few keys written many ways: every run holds ties that input order settles.
std::string equal_keys() {
  return testing::equal_keys({.seed = 6,
                              .size = std::size_t{2} << 20,
                              .ways = {"\xE0\xE1", "\xC0\xC1", "\xE0 \xE1", "\xE0-\xE1",
                                       "\xE0\xE1,", "\xC0\xE1\t", "\xE0\xE1-"},
                              .numbers = 7});
}

// Lines of 16 bytes after a first of 24, 2 MiB of them: cut into eight parts to be counted
// (on eight threads), the first part holds 16383 LFs and ends inside a line.
std::string one_length() {
  std::mt19937 rng(16);
  std::string input(8, '\xE0');
  for (std::size_t i = 0; i < (std::size_t{1} << 17); ++i) {
    for (int c = 0; c < 15; ++c) input += static_cast<char>(0xE0 + rng() % 32);
    input += '\n';
  }
  return input;
}

// The input's lines in groups of `count`, each sorted by the model: the runs expected.
std::vector<std::string> model_runs(const std::string& input, std::size_t count) {
  std::vector<std::string> runs;
  std::size_t from = 0;
  while (from < input.size()) {
    std::size_t to = from;
    for (std::size_t n = 0; n < count && to < input.size(); ++n) to = input.find('\n', to) + 1;
    runs.push_back(reference_sort(input.substr(from, to - from)));
    from = to;
  }
  return runs;
}

std::string bytes_of(const Run& run) {
  std::string bytes(static_cast<std::size_t>(run.size), '\0');
  bytes.resize(run.file.read(0, bytes.data(), bytes.size()));
  return bytes;
}

TEST(RunMaker, EachRunHoldsTheNextLinesInTheModelsOrderOnAnyThreads) {
  const struct {
    const char* what;
    std::string input;
  } cases[] = {{"mixed lines", mixed_lines()},
               {"equal keys", equal_keys()},
               {"one length", one_length()},
               {"UTF-8", utf8_of_cp1251(mixed_lines())}};
  for (const auto& [what, input] : cases) {
    for (const std::size_t run_lines : {std::size_t{997}, std::size_t{16383}, std::size_t{20011}}) {
      const std::vector<std::string> expected = model_runs(input, run_lines);
      for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        InputForm form = decide_form(input, true);
        Budget budget{};
        budget.run_lines = run_lines;
        budget.fan_in = budget.open_runs = 100000;  // no merge while reading
        Crew crew(threads);
        RunMaker maker(budget, form, crew);
        maker.add_lines(input);
        const std::vector<a_sort::Run>& runs = maker.runs();
        const std::string where = std::string(what) + ", runs of " + std::to_string(run_lines) +
                                  " lines, " + std::to_string(threads) + " threads";
        ASSERT_EQ(runs.size(), expected.size()) << where;
        for (std::size_t r = 0; r < runs.size(); ++r) {
          ASSERT_EQ(first_difference(bytes_of(runs[r]), expected[r]), "") << where << ", run " << r;
        }
      }
    }
  }
}

// The LFs counted by part, where a run ends is looked for: every thread of the crew has a part,
// also a crew larger than the parts a small input would get (a server of hundreds of CPUs),
// and each part's count is the LFs of its bytes.
TEST(CountLineEnds, APartForEveryThreadOfAnyCrew) {
  const std::string input = mixed_lines();
  for (const unsigned threads : {1u, 2u, 8u, 300u}) {
    Crew crew(threads);
    for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, input.size()}) {
      const std::string_view bytes = std::string_view(input).substr(0, size);
      const LineEndsByPart counted = count_line_ends(bytes, crew);
      const std::string where =
          std::to_string(threads) + " threads, " + std::to_string(size) + " bytes";
      ASSERT_GE(counted.ends.size(), threads) << where;
      for (std::size_t p = 0; p < counted.ends.size(); ++p) {
        const auto at = static_cast<unsigned>(p);
        const std::string_view part =
            bytes.substr(counted.parts.start(at), counted.parts.end(at) - counted.parts.start(at));
        ASSERT_EQ(counted.ends[p],
                  static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n')))
            << where << ", part " << p;
      }
    }
  }
}

}  // namespace
}  // namespace a_sort::testing
