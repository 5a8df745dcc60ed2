// Inputs sorted in runs and merged, in the test's own process under budgets far smaller than
// any system's, so that blocks hold a few lines, lines outgrow blocks and buffers, and merges
// take several passes: the output must be the model's, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "a_sort/collation.hpp"
#include "cp1251.hpp"
#include "external/memory_budget.hpp"
#include "facts/encoding.hpp"
#include "first_difference.hpp"
#include "generated_lines.hpp"
#include "in_process.hpp"
#include "reference.hpp"

namespace a_sort::testing {
namespace {

using namespace std::string_literals;

Budget tiny_budget(std::mt19937& rng) {
  Budget b{};
  b.in_memory = 32 + rng() % 4096;
  b.run_lines = 1 + rng() % 64;
  b.merge = 16 + rng() % 8192;
  b.fan_in = 2 + rng() % 5;
  b.open_runs = b.fan_in + rng() % 8;
  return b;
}

// Blocks of a few lines, buffers of a few, merges of three runs at a time.
const Budget small{.in_memory = 64, .run_lines = 4, .merge = 256, .fan_in = 3, .open_runs = 4};
// Room for every input here in memory.
const Budget ample{.in_memory = std::size_t{1} << 30,
                   .run_lines = 1 << 24,
                   .merge = 1 << 30,
                   .fan_in = 64,
                   .open_runs = 64};

void expect_model_output(const std::string& input, const Budget& budget, bool pipe_in,
                         const std::string& what) {
  const Result r = sort_within(input, budget, pipe_in);
  EXPECT_EQ(r.status, 0) << what << ": " << r.err;
  EXPECT_EQ(first_difference(r.out, reference_sort(input)), "")
      << what << ", block " << budget.in_memory << ", lines " << budget.run_lines << ", merge "
      << budget.merge << ", fan-in " << budget.fan_in;
}

// Lines of few keys, each written many ways (case, spaces, hyphens, what follows the key),
// so that most comparisons across runs are ties that input order must settle.
TEST(ExternalSort, EqualKeysAcrossRunsKeepInputOrder) {
  const std::vector<std::string>& ways = equal_key_ways;
  std::mt19937 rng(3);
  for (int round = 0; round < 40; ++round) {
    std::string input;
    for (int i = 0; i < 600; ++i) {
      input += ways[rng() % ways.size()] + std::to_string(i % 7 == 0 ? i : 0) +
               (rng() % 4 ? "\n" : "\r\n");
    }
    expect_model_output(input, tiny_budget(rng), round % 2 == 1, "round " + std::to_string(round));
  }
}

// The line end a last line without one gets comes from the input's first line, even when
// that line is in another run than the last, or is itself longer than a block.
TEST(ExternalSort, LastLineGetsTheFirstLinesLineEnd) {
  for (const std::string& first : {"\xE1\r\n"s, "\xE1\n"s, std::string(300, '\xE2') + "\r\n",
                                   std::string(300, '\xE2') + "-\r\n"}) {
    std::string input = first;
    // Keys next to the last line's: "\xE0-\r" has the key of "\xE0,", before "\xE0-".
    const char* const body[] = {"\xE4\xE0\n", "\xE3\r\n", "\xE0-\n", "\xE0,\n", "\xE0\r\n"};
    for (int i = 0; i < 100; ++i) input += body[i % 5];
    for (const std::string last : {"\xE0", "\xE0-", "\xE0-\r", "\xE0\r", ""}) {
      for (const bool pipe_in : {false, true}) {
        expect_model_output(input + last, small, pipe_in, "last line \"" + escaped(last) + "\"");
      }
    }
  }
}

// An input of one line, longer than everything, with or without its line end.
TEST(ExternalSort, OneLineLongerThanEverything) {
  for (const std::string end : {"", "\n", "\r\n", "-", "-\r", "-\r\n"}) {
    const std::string input = std::string(5000, '\xE0') + end;
    for (const bool pipe_in : {false, true}) {
      expect_model_output(input, small, pipe_in, "ending \"" + escaped(end) + "\"");
    }
  }
}

// The last line of a run, when longer than every merge buffer, has its key read from the run's
// file up to the file's end: its line end, CR LF too, is where the key ends, so that a hyphen
// before it is a final hyphen (after the same word without it), not one inside the line. Each
// line here is a run of its own, the one with the hyphen in the earlier run, where a tie would
// put it first.
TEST(ExternalSort, LastLineOfARunReadFromItsFileEndsAtItsLineEnd) {
  const struct {
    const char* what;
    std::string letter;
  } encodings[] = {{"Windows-1251", "\xE5"}, {"UTF-8", "\xD0\xB5"}};
  for (const auto& [what, letter] : encodings) {
    std::string word;
    while (word.size() < 70000) word += letter;
    for (const std::string end : {"\r\n", "\n"}) {
      const std::string input = word + "-" + end + word + end;
      for (const bool pipe_in : {false, true}) {
        expect_model_output(input, small, pipe_in,
                            std::string(what) + ", line end \"" + escaped(end) + "\"" +
                                (pipe_in ? ", pipe" : ", file"));
      }
    }
  }
}

std::string repeated(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

// The encoding is decided from a sample that starts at the first byte above 0x7F, however
// far past the first block that lies and however many blocks the sample spans, so that no
// budget changes it: ASCII heads longer than a block (also a line longer than one, holding
// the first such byte), then UTF-8, Windows-1251, or UTF-8 after a stray Latin-1 line, or a
// balance that a character cut off by the end tips.
TEST(ExternalSort, EncodingIsTheSameUnderAnyBudget) {
  std::string ascii_head;
  for (int i = 0; i < 12000; ++i) ascii_head += "line " + std::to_string(i * 7919 % 12000) + "\n";
  const std::string long_ascii = std::string(9000, 'x') + " ";
  std::string russian;
  for (const std::string& line : generated_lines(3, 300)) {
    // Letters and separators only, so that the tail is good UTF-8 or good Windows-1251.
    std::string clean;
    for (const char c : line) {
      if (letter_value(static_cast<unsigned char>(c)) != 0 || c == ' ' || c == '-') clean += c;
    }
    russian += clean + "\n";
  }
  struct Case {
    const char* what;
    std::string input;
    bool utf8;
  };
  const Case cases[] = {
      {"ASCII, then UTF-8", ascii_head + utf8_of_cp1251(russian), true},
      {"ASCII, then Windows-1251", ascii_head + russian, false},
      {"ASCII, then a Latin-1 line and UTF-8", ascii_head + "caf\xE9\n" + utf8_of_cp1251(russian),
       true},
      {"ASCII, then UTF-8 in a long line", ascii_head + long_ascii + utf8_of_cp1251(russian), true},
      {"ASCII, then Windows-1251 in a long line", ascii_head + long_ascii + russian, false},
      // A character cut off by the end weighs as an ill-formed sequence, read on to the end
      // (ѣ, no Russian letter, is read in the input's encoding).
      {"ASCII, then as many well-formed as ill-formed with the one cut off",
       ascii_head + repeated("\xD1\xA3\n", 300) + repeated("\xCF\n", 299) + "\xCF", false},
      {"ASCII, then one well-formed more than ill-formed with the one cut off",
       ascii_head + repeated("\xD1\xA3\n", 301) + repeated("\xCF\n", 299) + "\xCF", true},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    ASSERT_EQ(reference_is_utf8(c.input), c.utf8) << c.what;
    const Budget budgets[] = {
        tiny_budget(rng), tiny_budget(rng),
        Budget{.in_memory = 4096, .run_lines = 64, .merge = 8192, .fan_in = 4, .open_runs = 8},
        Budget{.in_memory = std::size_t{1} << 16,
               .run_lines = 1000,
               .merge = 1 << 20,
               .fan_in = 8,
               .open_runs = 16},
        ample};
    for (const Budget& budget : budgets) {
      for (const bool pipe_in : {false, true}) {
        expect_model_output(c.input, budget, pipe_in,
                            std::string(c.what) + (pipe_in ? ", pipe" : ""));
      }
    }
  }
}

// An input made from a seed and the case's random numbers; `what` tells it apart in messages,
// `utf8` whether the model takes it for UTF-8.
struct Seeded {
  std::string input;
  bool utf8 = false;
  std::string what = "";
};

// Lines of every byte class with CR LF and LF mixed, a last line with or without its line
// end, and now and then a line longer than blocks and buffers: of letters (a key longer than
// any buffer), ending in a hyphen or a hyphen and CR, or with its key ended early.
Seeded lines_longer_than_blocks(unsigned seed, std::mt19937& rng) {
  const std::vector<std::string> lines = generated_lines(seed, 20 + static_cast<int>(rng() % 400));
  std::string input;
  for (const std::string& line : lines) {
    std::string l = line;
    if (rng() % 40 == 0) {
      const std::size_t long_size = 2000 + rng() % 20000;
      l = std::string(long_size, static_cast<char>(0xE0 + rng() % 3));
      if (rng() % 2) l[long_size / 2] = ',';
      if (rng() % 3 == 0) l += rng() % 2 ? "-" : "-\r";
    }
    input += l + (rng() % 3 == 0 ? "\r\n" : "\n");
  }
  if (rng() % 2) {
    input.pop_back();  // a last line without its line end, or with a CR of its own
    if (rng() % 2) input += "-\r";
  }
  return {input};
}

// Lines longer than every merge buffer (64 KiB at least), whose keys are read from the run
// files in pieces, among short lines, in both encodings; in UTF-8 with decomposed letters,
// also across the pieces, and now and then a byte order mark, which goes out first. The
// encoding is decided once, from the first block.
Seeded lines_longer_than_the_merge_buffers(unsigned seed, std::mt19937& rng) {
  const std::string e_diaeresis = "\xD0\xB5\xCC\x88";  // е U+0308, a decomposed ё
  const bool utf8 = seed % 2 == 1;
  std::string input = utf8 && seed % 3 == 0 ? utf8_bom : "";
  for (const std::string& line : generated_lines(seed, 20 + static_cast<int>(rng() % 200))) {
    std::string l = utf8 ? utf8_of_cp1251(line) : line;
    if (utf8 && rng() % 10 == 0) l += e_diaeresis;
    if (rng() % 25 == 0) {
      // A key of one letter over and over, longer than a buffer, and what ends it.
      const std::string e = utf8 ? "\xD0\xB5" : "\xE5";
      l.clear();
      for (std::size_t n = (70000 + rng() % 30000) / e.size(); n > 0; --n) l += e;
      const std::string endings[] = {
          utf8 ? e_diaeresis : "\xB8", utf8 ? "\xD0\xB6" : "\xE6", "-", "-\r", ",", ""};
      l += endings[rng() % 6];
    }
    input += l + (rng() % 3 == 0 ? "\r\n" : "\n");
  }
  if (rng() % 2) input.pop_back();
  return {input, utf8, utf8 ? ", UTF-8" : ", Windows-1251"};
}

// In UTF-8 input, each line that is not well-formed UTF-8 is ordered as Windows-1251, in
// memory, in runs and in the merge: a Windows-1251 list appended to a larger UTF-8 one, or
// Windows-1251 lines pasted into one, some longer than every merge buffer.
Seeded lines_each_in_their_own_encoding(unsigned seed, std::mt19937& rng) {
  const std::vector<std::string> lines = generated_lines(seed, 100 + static_cast<int>(rng() % 200));
  std::string input;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    const bool long_line = rng() % 30 == 0;
    if (long_line) line = std::string(70000 + rng() % 1000, static_cast<char>(0xE0 + rng() % 3));
    // Appended: the last fifth; pasted: one line in six. A long line is Windows-1251 only
    // past the sample that decides the encoding, which it would outweigh.
    const bool windows_1251 = (seed % 2 ? i * 5 >= lines.size() * 4 : rng() % 6 == 0) &&
                              (!long_line || input.size() > 3 * encoding_sample);
    input += (windows_1251 ? line : utf8_of_cp1251(line)) + (rng() % 3 ? "\n" : "\r\n");
  }
  return {input, true};
}

// Inputs made by `make` from `seeds` seeds, under tiny budgets drawn from the same random
// numbers, from a file or, where bit `pipe_bit` of the seed is set, through a pipe; with
// `also_in_memory`, again with room for all of it.
struct SeededInputs {
  const char* name;
  Seeded (*make)(unsigned seed, std::mt19937& rng);
  unsigned rng_seed;
  unsigned seeds;
  unsigned pipe_bit;
  bool also_in_memory;
};

const SeededInputs seeded_inputs[] = {
    {"lines_longer_than_blocks", lines_longer_than_blocks, 7, 200, 0, false},
    {"lines_longer_than_the_merge_buffers_in_both_encodings", lines_longer_than_the_merge_buffers,
     17, 40, 1, false},
    {"mixed_lines_each_read_in_their_own_encoding", lines_each_in_their_own_encoding, 23, 40, 1,
     true},
};

void PrintTo(const SeededInputs& c, std::ostream* os) { *os << c.name; }

class MatchesTheModelUnderTinyBudgets : public ::testing::TestWithParam<SeededInputs> {};

TEST_P(MatchesTheModelUnderTinyBudgets, ForEverySeed) {
  const SeededInputs& c = GetParam();
  std::mt19937 rng(c.rng_seed);
  for (unsigned seed = 0; seed < c.seeds; ++seed) {
    const Seeded made = c.make(seed, rng);
    ASSERT_EQ(reference_is_utf8(made.input), made.utf8) << "seed " << seed;
    const bool pipe_in = (seed >> c.pipe_bit & 1) != 0;
    const std::string what =
        "seed " + std::to_string(seed) + made.what + (pipe_in ? ", pipe" : ", file");
    expect_model_output(made.input, tiny_budget(rng), pipe_in, what);
    if (c.also_in_memory) expect_model_output(made.input, ample, pipe_in, what + ", in memory");
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(ExternalSort, MatchesTheModelUnderTinyBudgets,
                         ::testing::ValuesIn(seeded_inputs),
                         [](const ::testing::TestParamInfo<SeededInputs>& row) {
                           return std::string(row.param.name);
                         });

// Words of Russian letters of either case, Ё and ё among them, in Windows-1251; many share a
// long stem, so that keys tie past their first chunks; some go on after a space, a hyphen,
// digits or a comma; now and then one is longer than the merge buffers below.
std::vector<std::string> russian_lines(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line;
    if (!lines.empty() && rng() % 3 == 0) line = lines[rng() % lines.size()].substr(0, 30);
    const std::size_t size = rng() % 200 == 0 ? 66000 + rng() % 4000 : 1 + rng() % 40;
    while (line.size() < size) {
      const auto pick = rng() % 70;
      line += pick < 64 ? static_cast<char>(0xC0 + pick) : pick < 66 ? '\xA8' : '\xB8';
    }
    const char* const tails[] = {"", "", "", " \xE0\xE1", "-\xE2", "-", " 12", ", \xE3"};
    lines.push_back(line + tails[rng() % std::size(tails)]);
  }
  return lines;
}

// The UTF-8 form of Windows-1251 `line`, now and then with Ё, ё, Й, й written decomposed.
std::string utf8_decomposing(const std::string& line, std::mt19937& rng) {
  std::string utf8;
  for (const char byte : line) {
    const auto b = static_cast<unsigned char>(byte);
    const bool decompose = rng() % 4 == 0;
    if (decompose && (b == 0xA8 || b == 0xB8)) {
      utf8 += utf8_of_cp1251(b == 0xA8 ? "\xC5" : "\xE5") + "\xCC\x88";
    } else if (decompose && (b == 0xC9 || b == 0xE9)) {
      utf8 += utf8_of_cp1251(std::string(1, static_cast<char>(b - 1))) + "\xCC\x86";
    } else {
      utf8 += utf8_of_cp1251(std::string(1, byte));
    }
  }
  return utf8;
}

// Lines of `lines` from `from` on, each ended by LF or now and then CR LF, until `size`
// bytes: the last one cut short (with its line end) to make it so.
std::string text_of(const std::vector<std::string>& lines, std::size_t size, std::mt19937& rng) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; i = (i + 1) % lines.size()) {
    text += lines[i] + (rng() % 8 ? "\n" : "\r\n");
  }
  text.resize(size - 1);
  return text + "\n";
}

// A file in Windows-1251 and one in UTF-8 joined, either first, with the first of every size
// from 1 KiB to 1 MiB and around the 64 KiB sample that decides the encoding: each line is
// read in the encoding it is written in, whichever the input is decided to be, as the model
// decides each line on its own; in memory and in runs (with lines longer than the merge
// buffers, whose keys are read from the files), from a file and through a pipe; and the
// output sorted again, and reversed, as an ordered input.
TEST(ExternalSort, JoinedFilesInTwoEncodingsAreEachReadInTheirOwn) {
  std::mt19937 rng(1251);
  std::vector<std::string> cp1251_lines = russian_lines(1, 3000);
  const std::vector<std::string> mixed = generated_lines(2, 1000);
  cp1251_lines.insert(cp1251_lines.end(), mixed.begin(), mixed.end());
  std::shuffle(cp1251_lines.begin(), cp1251_lines.end(), rng);
  std::vector<std::string> utf8_lines;
  for (const std::string& line : russian_lines(3, 3000)) {
    utf8_lines.push_back(utf8_decomposing(line, rng));
  }
  const std::vector<std::string> utf8_mixed = generated_utf8_lines(4, 1000);
  utf8_lines.insert(utf8_lines.end(), utf8_mixed.begin(), utf8_mixed.end());
  std::shuffle(utf8_lines.begin(), utf8_lines.end(), rng);

  std::vector<std::size_t> sizes;
  for (std::size_t kib = 1; kib <= 1024; kib *= 2) sizes.push_back(kib << 10);
  for (const std::size_t size : {40000u, 60000u, 65535u, 65536u, 65537u, 66000u, 70000u, 100000u}) {
    sizes.push_back(size);
  }
  const std::string other_part[] = {text_of(utf8_lines, 300000, rng),
                                    text_of(cp1251_lines, 300000, rng)};
  const Budget runs{
      .in_memory = 1 << 16, .run_lines = 1000, .merge = 8192, .fan_in = 4, .open_runs = 8};
  const Budget memory{.in_memory = std::size_t{1} << 30,
                      .run_lines = 1 << 24,
                      .merge = 1 << 30,
                      .fan_in = 64,
                      .open_runs = 64};
  bool decided[2][2] = {};         // by order, whether some input was decided so
  std::size_t read_otherwise = 0;  // lines the model reads in the other encoding
  for (const std::size_t size : sizes) {
    for (const bool cp1251_first : {true, false}) {
      const std::string head = text_of(cp1251_first ? cp1251_lines : utf8_lines, size, rng);
      const std::string input = head + other_part[cp1251_first ? 0 : 1];
      const bool utf8 = reference_is_utf8(input);
      decided[cp1251_first][utf8] = true;
      for (const ReferenceSpan& line : reference_spans(input)) {
        read_otherwise += reference_line_utf8(line.content, utf8) != utf8;
      }
      const std::string what = std::string(cp1251_first ? "Windows-1251" : "UTF-8") + " head of " +
                               std::to_string(size) + " bytes, read as " +
                               (utf8 ? "UTF-8" : "Windows-1251");
      const std::string expected = reference_sort(input);
      for (const bool pipe_in : {false, true}) {
        const std::string how = what + (pipe_in ? ", pipe" : ", file");
        Result r = sort_within(input, memory, pipe_in);
        EXPECT_EQ(first_difference(r.out, expected), "") << how << ", in memory";
        r = sort_within(input, runs, pipe_in);
        EXPECT_EQ(first_difference(r.out, expected), "") << how << ", in runs";
      }
      // Decided anew: its first bytes are others.
      const Result again = sort_within(expected, memory, false);
      EXPECT_EQ(first_difference(again.out, reference_sort(expected)), "")
          << what << ", sorted again";
      std::vector<std::string> lines = reference_lines(expected);
      std::reverse(lines.begin(), lines.end());
      std::string reversed;
      for (const std::string& line : lines) reversed += line;
      const Result back = sort_within(reversed, memory, false);
      EXPECT_EQ(first_difference(back.out, reference_sort(reversed)), "") << what << ", reversed";
      if (HasFailure()) return;
    }
  }
  // Each order was decided both ways by some head size, and lines were read otherwise.
  EXPECT_TRUE(decided[0][0] && decided[0][1] && decided[1][0] && decided[1][1]);
  EXPECT_GT(read_otherwise, 1000u);
}

// The whole filter on one, two, three and eight threads, from memory and through runs:
// the same bytes, which are the model's. The inputs are large enough for eight parts, and
// hold a line larger than the blocks the output is gathered in.
TEST(Threads, TheFilterGivesTheSameBytesOnOneTwoThreeAndEightThreads) {
  std::mt19937 rng(18);
  const std::vector<std::string> pool = generated_lines(18, 4000);
  std::string cp1251;
  while (cp1251.size() < (std::size_t{9} << 19)) {
    std::string line = pool[rng() % pool.size()];
    std::replace(line.begin(), line.end(), '\n', 'x');
    cp1251 += line.substr(0, rng() % 4 == 0 ? line.size() : 30) + (rng() % 4 ? "\n" : "\r\n");
  }
  // A line larger than a block of the output, among the rest.
  cp1251.insert(cp1251.find('\n', cp1251.size() / 3) + 1,
                std::string(std::size_t{3} << 19, '\xE5') + "\n");
  cp1251.pop_back();  // the last line without its line end
  const std::string utf8 = utf8_bom + utf8_of_cp1251(cp1251);
  // Lines of 64 bytes that fill each block of the output to the byte, the last one without
  // its line end, which it is given in whichever block it lands.
  std::string even;
  while (even.size() < (std::size_t{9} << 19)) {
    for (int i = 0; i < 63; ++i) even += static_cast<char>(0xE0 + rng() % 32);
    even += '\n';
  }
  even.back() = '\xE0';
  // Through runs, in blocks that still take a part for each of eight threads.
  const struct {
    const char* what;
    std::size_t block;
  } budgets[] = {{"in memory", SIZE_MAX}, {"in runs", std::size_t{9} << 19}};
  for (const std::string* input : {&std::as_const(cp1251), &utf8, &std::as_const(even)}) {
    const std::string expected = reference_sort(*input);
    for (const auto& [what, block] : budgets) {
      for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        Budget budget = plan_budget(std::uint64_t{1} << 30, threads);
        budget.in_memory = std::min(budget.in_memory, block);
        const bool pipe_in = threads % 2 == 1;
        const Result r = sort_within(*input, budget, pipe_in);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(first_difference(r.out, expected), "")
            << (input == &utf8   ? "UTF-8, "
                : input == &even ? "even lines, "
                                 : "Windows-1251, ")
            << what << ", " << threads << " threads" << (pipe_in ? ", pipe" : ", file");
      }
    }
  }
}

// An input whose every multiple of 64 KiB (where a pipe's reader hands its pieces on, be
// they the pipe's room or a multiple of it) falls inside a CR LF, inside a character of two
// bytes, inside a line, or right after a LF; between them, lines of every kind
// with both line ends. In UTF-8 some lines are not UTF-8 at all; it may start with a byte
// order mark.
std::string cut_at_every_piece(bool utf8, bool bom, std::size_t size) {
  std::mt19937 rng(utf8 ? 25 : 24);
  const std::vector<std::string> pool =
      utf8 ? generated_utf8_lines(24, 3000) : generated_lines(24, 3000);
  const std::string letter = utf8 ? "\xD0\xB6" : "\xE6";
  std::string input = bom ? std::string(utf8_bom) : "";
  constexpr std::size_t piece = std::size_t{1} << 16;
  for (std::size_t cut = piece; input.size() < size; cut += piece) {
    // Taken in turn, and mixed so that the powers of two and the multiples of a MiB fall
    // into each kind too.
    const std::size_t k = cut / piece;
    const std::size_t kind = k ^ k >> 4 ^ k >> 8;
    while (input.size() + 400 < cut) {
      std::string line = pool[rng() % pool.size()];
      std::replace(line.begin(), line.end(), '\n', 'x');
      if (utf8 && rng() % 50 == 0) line = "\xE6\xE5\xEB\xF2\xFB\xE9";  // Windows-1251
      input += line + (rng() % 3 ? "\n" : "\r\n");
    }
    // Letters and spaces up to the cut, with what it falls into around it.
    std::string line = pool[rng() % pool.size()].substr(0, 40);
    std::replace(line.begin(), line.end(), '\n', 'x');
    input += line + ((k ^ k >> 3) % 2 ? "\n" : "\r\n");
    while (input.size() + 2 * letter.size() < cut - 1) input += letter;
    while (input.size() < cut - 1) input += ' ';
    switch (kind % 4) {
      case 0:
        input += "\r\n";  // the CR before the cut, its LF after
        break;
      case 1:
        input.back() = letter[0];  // the character begins before the cut
        input += letter.substr(1) + letter + "\n";
        break;
      case 2:
        input += letter + letter + "\r\n";
        break;
      case 3:
        input += "\n";  // the next line starts at the cut
        break;
    }
  }
  return input;
}

// The lines of a pipe are counted while it is still read: the filter gives the model's bytes
// whichever way a piece of the pipe cuts a line, on one, two, three and eight threads, in
// memory and in runs (where the count of the first block is dropped), in both encodings.
TEST(PipeInput, CountedWhileReadGivesTheModelsBytesWhereverAPieceEnds) {
  const std::size_t size = std::size_t{5} << 19;
  for (const auto& [utf8, bom] : {std::pair{false, false}, {true, false}, {true, true}}) {
    const std::string input = cut_at_every_piece(utf8, bom, size);
    const std::string expected = reference_sort(input);
    for (const std::size_t block : {SIZE_MAX, size / 3}) {
      for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        Budget budget = plan_budget(std::uint64_t{1} << 30, threads);
        budget.in_memory = std::min(budget.in_memory, block);
        const Result r = sort_within(input, budget, true, true);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(first_difference(r.out, expected), "")
            << (bom    ? "UTF-8 with its mark, "
                : utf8 ? "UTF-8, "
                       : "Windows-1251, ")
            << (block == SIZE_MAX ? "in memory, " : "in runs, ") << threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace a_sort::testing
