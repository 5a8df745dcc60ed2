// The program as a process while its input file changes under it, or is its output too:
// it must never die of a signal nor write a byte the file did not hold when it was read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "first_difference.hpp"
#include "reference.hpp"
#include "run_program.hpp"

namespace a_sort::testing {
namespace {

// Lines out of order, so that the program sorts rather than copies, and several times
// larger than its output buffer.
std::string shuffled_words(std::size_t lines, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t length = 1 + rng() % 20;
    for (std::size_t k = 0; k < length; ++k) s += static_cast<char>(0xE0 + rng() % 32);
    s += rng() % 5 ? "\n" : "-\r\n";
  }
  return s;
}

// No limit, so the input is sorted in memory; and an address-space limit below its size, so
// it is sorted in runs through temporary files (not under AddressSanitizer, whose own
// reservations exceed such a limit).
std::vector<std::size_t> memory_limits() {
#if defined(__SANITIZE_ADDRESS__)
  return {0};
#else
  return {0, std::size_t{24} << 20};
#endif
}

TEST(OntoItself, SortsTheFileInPlace) {
  // `a_sort < f 1<>f`: the output overwrites the file from its start while it is the input.
  for (const std::size_t limit : memory_limits()) {
    for (const std::string& input : {std::string("\xE1\n\xE0"), shuffled_words(3000000, 1)}) {
      const Result r =
          run_program({.input = input, .out = Out::onto_input, .address_space = limit});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(first_difference(r.out, reference_sort(input)), "")
          << input.size() << " bytes, limit " << limit;
    }
  }
}

// The input read is some first part of the file: the output must be exactly the sorted
// lines of such a part. Only its last line can have been cut, and then it was given a line
// end (one or two bytes) by what was read, as any last line without one: the first line end
// read, which a cut inside the file's first line never reached.
void expect_sorted_prefix(const std::string& input, const Result& r) {
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  bool found = false;
  for (std::size_t added = 0; added <= 2 && added <= r.out.size() && !found; ++added) {
    const std::size_t read = r.out.size() - added;
    if (read > input.size()) continue;
    const bool whole = read == 0 || input[read - 1] == '\n';
    if (whole != (added == 0)) continue;
    found = reference_sort(input.substr(0, read)) == r.out;
  }
  EXPECT_TRUE(found) << "output of " << r.out.size() << " bytes is no sorted first part of the "
                     << input.size() << "-byte input";
}

TEST(ChangingInput, ShrinkingFileGivesTheSortedLinesOfWhatWasRead) {
  // Cut as the program starts, while it reads, sorts or writes; the last cut is two bytes
  // within the last page, which a mapped file would have shown as NUL bytes.
  const std::string input = shuffled_words(3000000, 2);
  for (const std::size_t limit : memory_limits()) {
    for (const int delay_ms : {0, 5, 30, 100}) {
      const Result r = run_program(
          {.input = input,
           .address_space = limit,
           .meanwhile = [&](const std::string& path, const std::function<bool()>& running) {
             std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
             for (std::size_t size = input.size() - 2; running() && size > 0; size = size / 2) {
               ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
               std::this_thread::sleep_for(std::chrono::milliseconds(3));
             }
           }});
      SCOPED_TRACE("first cut after " + std::to_string(delay_ms) + " ms, limit " +
                   std::to_string(limit));
      expect_sorted_prefix(input, r);
    }
  }
}

TEST(ChangingInput, FileCutByTwoBytesGivesNoByteItNeverHeld) {
  const std::string input = shuffled_words(1500000, 3);
  for (const int delay_ms : {0, 10, 50}) {
    const Result r = run_program(
        {.input = input, .meanwhile = [&](const std::string& path, const std::function<bool()>&) {
           std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
           ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(input.size() - 2)), 0);
         }});
    SCOPED_TRACE("cut after " + std::to_string(delay_ms) + " ms");
    expect_sorted_prefix(input, r);
    EXPECT_EQ(r.out.find('\0'), std::string::npos);
  }
}

}  // namespace
}  // namespace a_sort::testing
