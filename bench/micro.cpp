// Where a_sort's time goes: key building, comparison and the sort, on generated lines.
// A_SORT_BENCH_WORDS may name a Windows-1251 word list; otherwise words come from syllables.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "a_sort/collation.hpp"
#include "generator.hpp"
#include "key/key_walk.hpp"
#include "sort/sort.hpp"

namespace {

enum class Shape { realistic, shared_prefix };

// Makes each text on first use and keeps it, since the library may call a benchmark function
// several times while it settles on an iteration count. The engine starts from 1 for every text,
// so a text does not depend on which benchmarks ran before. A returned reference holds until a
// call with a new size or shape, which may move the stored strings.
const std::string& input(std::size_t lines, Shape shape = Shape::realistic) {
  struct Made {
    std::size_t lines;
    Shape shape;
    std::string text;
  };
  static std::vector<Made> made;
  for (const Made& m : made) {
    if (m.lines == lines && m.shape == shape) return m.text;
  }
  a_sort::bench::Rng rng(1);
  const char* path = std::getenv("A_SORT_BENCH_WORDS");
  std::vector<std::string> words;
  if (path) words = a_sort::bench::load_words(path);
  if (words.empty()) words = a_sort::bench::pseudo_words(rng, 60000);
  std::string text;
  if (shape == Shape::realistic) {
    a_sort::bench::realistic(text, words, rng, lines);
  } else {
    a_sort::bench::shared_prefix(text, words, rng, lines, 120, 127);
  }
  return made.emplace_back(Made{lines, shape, std::move(text)}).text;
}

// Each line without its line end (generated lines end in LF).
std::vector<std::string_view> contents(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t lf = text.find('\n', start);
    // Text after the last LF still counts as a line; `start` then passes the size and ends the
    // loop.
    if (lf == std::string_view::npos) lf = text.size();
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

std::size_t count_of(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

void BM_next_chunk(benchmark::State& state) {
  const std::vector<std::string_view> lines = contents(input(count_of(state)));
  for (auto _ : state) {
    for (const std::string_view line : lines) {
      // A fresh reader for every line, so only the first chunk of each key is timed.
      benchmark::DoNotOptimize(a_sort::KeyReader(line).next_chunk());
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_compare_neighbours(benchmark::State& state) {
  const std::vector<std::string_view> lines = contents(input(count_of(state)));
  for (auto _ : state) {
    for (std::size_t i = 1; i < lines.size(); ++i) {
      benchmark::DoNotOptimize(a_sort::compare(lines[i - 1], lines[i]));
    }
  }
  // Neighbouring pairs are counted, not lines: 99999 for 100000 lines.
  state.SetItemsProcessed(state.iterations() * (state.range(0) - 1));
}

void sort_lines(benchmark::State& state, Shape shape) {
  const std::string& text = input(count_of(state), shape);
  // The lines and the crew are set up before the loop, so their cost stays out of the timing.
  const a_sort::Lines lines(text, a_sort::LineEnds::of(text, true));
  a_sort::Crew crew(2);
  for (auto _ : state) benchmark::DoNotOptimize(a_sort::sort_lines(lines, crew).lines.data());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // The LFs count too: 100000 shared-prefix lines of 128 bytes are 12800000 bytes per iteration.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_sort_lines(benchmark::State& state) { sort_lines(state, Shape::realistic); }

// Keys that agree for 120 bytes: every comparison goes past the first chunk.
void BM_sort_lines_shared_prefix(benchmark::State& state) {
  sort_lines(state, Shape::shared_prefix);
}

// Each Arg is a number of lines and reaches the functions as range(0).
BENCHMARK(BM_next_chunk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compare_neighbours)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort_lines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort_lines_shared_prefix)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which must be at global scope.
BENCHMARK_MAIN();
