// A file of 1 GiB through the program, checked like the other end-to-end cases; inputs of
// gigabytes under the least memory limits, merged while they are still read. Opt in: they
// need several GiB of memory or of disk and minutes (label `huge`, test preset `huge`).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "first_difference.hpp"
#include "generated_lines.hpp"
#include "reference.hpp"
#include "run_program.hpp"
#include "same_lines.hpp"

namespace a_sort::testing {
namespace {

// Available memory in bytes, as the kernel estimates it; 0 when unknown.
std::size_t available_memory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  std::size_t kib = 0;
  std::string unit;
  while (meminfo >> name >> kib >> unit) {
    if (name == "MemAvailable:") return kib << 10;
  }
  return 0;
}

TEST(Huge, SortsAGibibyteFile) {
  constexpr std::size_t size = std::size_t{1} << 30;
  // The input, the program's copy of it with its line table, the output and the model's
  // lines and keys are all in memory at once.
  if (available_memory() < 12 * size) GTEST_SKIP() << "needs about 12 GiB of free memory";
  const std::vector<std::string> pool = generated_lines(11, 100000);
  std::mt19937 rng(12);
  std::string input;
  input.reserve(size + 1000);
  while (input.size() < size) input += pool[rng() % pool.size()] + (rng() % 4 ? "\n" : "\r\n");
  expect_sorted_run(input, reference_sort(input));
}

// Reads `out`, the output of `block` given `times` over, and expects the model's order of
// `block`'s lines, each `times` over: so they go out when no two keys of `block` are equal.
// Returns the first difference, or empty.
std::string repeated_order_difference(std::istream& out, const std::string& block,
                                      std::size_t times) {
  const std::vector<std::string> lines = reference_lines(reference_sort(block));
  std::set<std::string> keys;
  for (const std::string& line : lines) {
    if (!keys.insert(reference_key(line.substr(0, line.size() - 1))).second) {
      return "two lines of the block have one key: " + line;
    }
  }
  std::uint64_t at = 0;
  std::string expected;
  std::string got;
  for (const std::string& line : lines) {
    // Compared a piece of some hundred kilobytes at a time.
    const std::size_t per_piece = std::max<std::size_t>(1, (256 << 10) / line.size());
    for (std::size_t done = 0; done < times;) {
      const std::size_t n = std::min(per_piece, times - done);
      expected.clear();
      for (std::size_t i = 0; i < n; ++i) expected += line;
      got.assign(expected.size(), '\0');
      out.read(got.data(), static_cast<std::streamsize>(got.size()));
      got.resize(static_cast<std::size_t>(out.gcount()));
      if (got != expected) {
        return "from byte " + std::to_string(at) + ": " + first_difference(got, expected);
      }
      at += got.size();
      done += n;
    }
  }
  if (out.peek() != std::char_traits<char>::eof()) {
    return "more output than input after byte " + std::to_string(at);
  }
  return "";
}

struct Gigabytes {
  const char* name;
  std::string block;    // lines whose keys all differ
  std::uint64_t bytes;  // about this much of it, given over and over
  In in;
  std::vector<std::size_t> limits;  // address-space limits, in KiB
};

// Merges while reading, many of them, under limits at and just above the least: the allocator
// keeps what the merges free among its own, and a later merge must still find its room.
TEST(Huge, GigabytesUnderTheLeastLimitsSortWhileMergedAsRead) {
  std::mt19937 rng(26);
  std::set<std::string> words;
  while (words.size() < 100000) {
    std::string word(5 + rng() % 5, '\0');
    for (char& c : word) c = static_cast<char>(0xE0 + rng() % 32);
    words.insert(word + "\n");
  }
  std::vector<std::string> shuffled(words.begin(), words.end());
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  std::string random_words;
  for (const std::string& word : shuffled) random_words += word;
  const std::vector<Gigabytes> cases = {
      {"one word of seven letters",
       "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\n",
       2500000000,
       In::pipe,
       {15872, 16128, 16384, 16640, 16896}},
      {"one word of seven letters",
       "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\n",
       2500000000,
       In::file,
       {16384}},
      {"random words of five to nine letters", random_words, 4100000000, In::pipe, {16384}},
  };
  for (const Gigabytes& c : cases) {
    const std::size_t times = static_cast<std::size_t>(c.bytes / c.block.size());
    for (const std::size_t kib : c.limits) {
      std::string difference = "no output read";
      const Result r = run_program({.input = c.block,
                                    .input_times = times,
                                    .in = c.in,
                                    .address_space = kib << 10,
                                    .read_out = [&](std::istream& out) {
                                      difference = repeated_order_difference(out, c.block, times);
                                    }});
      const std::string what = std::string(c.name) + ", " + std::to_string(c.bytes) +
                               " bytes from a " + (c.in == In::file ? "file" : "pipe") +
                               ", under " + std::to_string(kib) + " KiB";
      EXPECT_EQ(r.status, 0) << what << ": " << r.err;
      EXPECT_EQ(difference, "") << what;
    }
  }
}

}  // namespace
}  // namespace a_sort::testing
