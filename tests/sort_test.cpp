#include "sort/sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>

#include "first_difference.hpp"
#include "generated_lines.hpp"
#include "platform/parts.hpp"
#include "read_stream.hpp"
#include "reference.hpp"
#include "sort/presorted.hpp"
#include "sorted_output.hpp"
#include "streams/output.hpp"

namespace a_sort {
namespace {

using testing::first_difference;
using testing::generated_lines;
using testing::reference_sort;

// The lines in `order`, written by the program's writer on `crew`, as the driver has it
// write.
std::string written(const Lines& lines, const Sorted& order, Crew& crew) {
  std::FILE* file = std::tmpfile();
  if (!file) throw std::runtime_error("tmpfile");
  Output output(file);
  write_all(to_write(lines, order), output, crew);
  const std::string out = testing::read_stream(file);
  std::fclose(file);
  return out;
}

// The program's order on `crew`, written so; the ties past the first chunks in `tie_room`
// bytes.
std::string sorted(const std::string& input, Encoding encoding, Crew& crew,
                   std::size_t tie_room = SIZE_MAX) {
  const Lines lines(input, LineEnds::of(input, true), encoding);
  return written(lines, sort_lines(lines, crew, tie_room), crew);
}

// The same on two threads.
std::string sorted(const std::string& input, Encoding encoding = Encoding::windows_1251,
                   std::size_t tie_room = SIZE_MAX) {
  Crew crew(2);
  return sorted(input, encoding, crew, tie_room);
}

// Up to 3000 lines drawn from `pool`, some twice over a 0 byte, with both line ends; the
// last line may have none.
std::string random_input(const std::vector<std::string>& pool, std::mt19937& rng) {
  std::string input;
  const int count = static_cast<int>(rng() % 3000);
  for (int i = 0; i < count; ++i) {
    std::string line = pool[rng() % pool.size()];
    if (rng() % 8 == 0) line += '\0' + line;
    for (char& c : line) {
      if (c == '\n') c = 'x';
    }
    input += line + (rng() % 4 == 0 ? "\r\n" : "\n");
  }
  if (rng() % 2 && !input.empty()) input.pop_back();
  return input;
}

TEST(SortLines, HandlesKeysLongerThanAChunk) {
  // Keys that agree far beyond the first chunk and differ only near their ends.
  std::mt19937 rng(3);
  std::string input;
  for (int i = 0; i < 5000; ++i) {
    std::string line(static_cast<std::size_t>(rng() % 60), '\xE0');
    line += static_cast<char>(0xE0 + rng() % 3);
    if (rng() % 3 == 0) line += '-';
    input += line + "\n";
  }
  ASSERT_EQ(first_difference(sorted(input), reference_sort(input)), "");
}

TEST(SortLines, MatchesTheModelAroundChunkBoundaries) {
  // Lines share stems whose keys end just before, at or after a chunk boundary, and differ
  // in a few symbols after it: spaces, inner and final hyphens, case, ё, tails, duplicates
  // and both line ends, and enough lines for every pass of the sort to run.
  std::mt19937 rng(11);
  const std::string letters = "\xE0\xC0\xE1\xE5\xB8\xA8\xE6\xFF";  // а А б е ё Ё ж я
  const auto random_symbols = [&](std::size_t count) {
    std::string s;
    while (s.size() < count) {
      const auto pick = rng() % 16;
      s += pick == 0 ? ' ' : pick == 1 ? '-' : letters[rng() % letters.size()];
    }
    return s;
  };
  std::vector<std::string> stems;
  for (const std::size_t length : {11u, 12u, 13u, 23u, 24u, 25u, 36u}) {
    for (int k = 0; k < 3; ++k) stems.push_back(random_symbols(length));
  }
  std::vector<std::string> pool;
  std::string input;
  for (int i = 0; i < 60000; ++i) {
    std::string line;
    if (!pool.empty() && rng() % 3 == 0) {
      line = pool[rng() % pool.size()];
    } else {
      line = stems[rng() % stems.size()] + random_symbols(rng() % 4);
      const auto tail = rng() % 10;
      if (tail < 2) line += '-';
      if (tail == 2) line += ", -\xE0";
      if (tail == 3) line += "-\x31";
      pool.push_back(line);
    }
    input += line + (rng() % 8 == 0 ? "\r\n" : "\n");
  }
  ASSERT_EQ(first_difference(sorted(input), reference_sort(input)), "");
}

TEST(SortLines, BreaksTiesPastSharedBytes) {
  // Lines whose keys agree far beyond the first chunks, then part in their last bytes: the
  // shared bytes may end every key, end in a hyphen that is final for some lines only, or
  // be followed by bytes that order them.
  using namespace std::string_literals;
  const std::string stem(30, '\xE0');
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {stem + " (2)\n" + stem + " (1)\n" + stem + "\n",
       stem + " (2)\n" + stem + " (1)\n" + stem + "\n"},
      {stem + "\xE1\n" + stem + "-\n" + stem + "\n", stem + "\n" + stem + "-\n" + stem + "\xE1\n"},
      {stem + "-\r\n" + stem + "\r\n", stem + "\r\n" + stem + "-\r\n"},
      {stem + "-\xE0\n" + stem + "-\n", stem + "-\n" + stem + "-\xE0\n"},
      {stem + "-\n" + stem + "- \n", stem + "- \n" + stem + "-\n"},
      {stem + "\0z\n"s + stem + "\0a\n"s, stem + "\0z\n"s + stem + "\0a\n"s},
      {stem + "\xE1\n" + stem + "\xC1\n" + stem + "\xE0\n",
       stem + "\xE0\n" + stem + "\xE1\n" + stem + "\xC1\n"},
      {stem + stem + "\xE0\n" + stem + " " + stem + "\n",
       stem + " " + stem + "\n" + stem + stem + "\xE0\n"},
  };
  std::string all;
  for (const Case& c : cases) {
    EXPECT_EQ(sorted(c.input), c.expected);
    all += c.input;
  }
  EXPECT_EQ(sorted(all), reference_sort(all));
}

// Every ordered pair of `tails`, each pair after a stem of its own whose key is
// `shared_symbols` long (with a space in it), in Windows-1251 or, with `utf8`, in UTF-8;
// after two lines out of order, so that the sort runs.
std::string tied_pairs(const std::vector<std::string>& tails, std::size_t shared_symbols,
                       bool utf8) {
  const auto encoded = [utf8](const std::string& s) {
    return utf8 ? testing::utf8_of_cp1251(s) : s;
  };
  std::string input = encoded("\xE1\n\xE0\n");
  std::size_t pair = 0;
  for (const std::string& a : tails) {
    for (const std::string& b : tails) {
      // Four letters tell the pairs apart; the rest of the stem is shared.
      std::string stem;
      for (std::size_t n = pair++; stem.size() < 4; n /= 32) {
        stem += static_cast<char>(0xE0 + n % 32);
      }
      stem = encoded(stem + std::string(shared_symbols - 8, '\xE5') + " " + std::string(4, '\xEE'));
      input += stem + a + "\n" + stem + b + "\n";
    }
  }
  return input;
}

// The program's bytes for `input` read in `encoding` against the model's, which is told UTF-8
// by a byte order mark: "" where they agree.
std::string model_difference(const std::string& input, Encoding encoding,
                             std::size_t tie_room = SIZE_MAX) {
  const std::string expected = encoding == Encoding::utf8
                                   ? reference_sort(testing::utf8_bom + input).substr(3)
                                   : reference_sort(input);
  return first_difference(sorted(input, encoding, tie_room), expected);
}

template <class Row>
std::string row_name(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

// Rounds of up to 3000 lines drawn from 40 of `lines`: few distinct keys make long runs of
// ties; many shared prefixes make late differences.
struct RandomLines {
  const char* name;
  Encoding encoding;
  std::vector<std::string> (*lines)(unsigned seed, int count);
  unsigned seed;
  int rounds;
};

const RandomLines random_lines[] = {
    {"Windows_1251", Encoding::windows_1251, generated_lines, 42, 60},
    {"UTF_8", Encoding::utf8, testing::generated_utf8_lines, 43, 40},
};

void PrintTo(const RandomLines& c, std::ostream* os) { *os << c.name; }

class MatchesTheStableSortByKey : public ::testing::TestWithParam<RandomLines> {};

TEST_P(MatchesTheStableSortByKey, InRoundsOfRandomLines) {
  const RandomLines& c = GetParam();
  std::mt19937 rng(c.seed);
  for (int round = 0; round < c.rounds; ++round) {
    const std::string input = random_input(c.lines(static_cast<unsigned>(round), 40), rng);
    ASSERT_EQ(model_difference(input, c.encoding), "") << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(SortLines, MatchesTheStableSortByKey, ::testing::ValuesIn(random_lines),
                         row_name<RandomLines>);

// Pairs of lines whose keys agree to just before, at or after each chunk boundary and whose
// bytes then part at every offset within tails of up to `most` of `tokens`, in both orders.
// Each pair has a stem of its own, so it ties with no other line.
struct TiedTails {
  const char* name;
  Encoding encoding;
  std::vector<std::string> tokens;
  int most;
};

const TiedTails tied_tails[] = {
    // Hyphens, spaces, CR, NUL, other bytes and letters, so that a line end (LF or CR LF)
    // falls at every place around the parting.
    {"at_any_byte_of_a_line_end",
     Encoding::windows_1251,
     {"-", " ", "\r", std::string(1, '\0'), "x", "\xE0"},
     3},
    // In UTF-8: letters that a combining mark after them changes (е and и), the marks, a
    // cut-off lead byte, a hyphen, a space and CR, so the lines part inside characters and
    // right after a letter whose meaning hangs on the bytes after it.
    {"at_any_byte_of_a_UTF_8_character",
     Encoding::utf8,
     {"е", "и", "а", "\xCC\x88", "\xCC\x86", "\xD0", "-", " ", "\r"},
     2},
};

void PrintTo(const TiedTails& c, std::ostream* os) { *os << c.name; }

class BreaksTiesThatPart : public ::testing::TestWithParam<TiedTails> {};

TEST_P(BreaksTiesThatPart, AfterStemsAroundEveryChunkBoundary) {
  const TiedTails& c = GetParam();
  // Every string of up to `most` tokens, the shorter first.
  std::vector<std::string> tails = {""};
  for (std::size_t from = 0, level = 0; level < static_cast<std::size_t>(c.most); ++level) {
    const std::size_t to = tails.size();
    for (; from < to; ++from) {
      for (const std::string& token : c.tokens) tails.push_back(tails[from] + token);
    }
  }
  for (const std::size_t shared_symbols : {11u, 12u, 13u, 23u, 24u, 25u, 35u, 36u, 37u}) {
    const std::string input = tied_pairs(tails, shared_symbols, c.encoding == Encoding::utf8);
    ASSERT_EQ(model_difference(input, c.encoding), "") << shared_symbols << " shared symbols";
  }
}

INSTANTIATE_TEST_SUITE_P(SortLines, BreaksTiesThatPart, ::testing::ValuesIn(tied_tails),
                         row_name<TiedTails>);

// Long runs of lines whose keys tie far past their first chunks and then part at any byte
// (letters, a hyphen that may be final, CR, a space, a 0 byte, a byte that ends the key),
// with no room for the tables of their ties: ordered where they lie, the model's order. In
// UTF-8, also with one line in four left in Windows-1251 (not UTF-8, so read as such): a run
// of ties then holds lines of both, each keyed in its own encoding.
TEST(SortLines, OrdersTiesInPlaceWithoutRoomForTheirTables) {
  const std::string tail_bytes[] = {"\xE0", "\xE5", "\xB8", "-", " ", "\r", std::string(1, '\0'),
                                    "x"};
  const struct {
    bool utf8;
    unsigned windows_1251_one_in;  // 0: none
  } cases[] = {{false, 0}, {true, 0}, {true, 4}};
  std::mt19937 rng(61);
  for (const auto& [utf8, windows_1251_one_in] : cases) {
    const auto encoded = [&, utf8 = utf8, one_in = windows_1251_one_in](const std::string& s) {
      const bool windows_1251 = !utf8 || (one_in != 0 && rng() % one_in == 0);
      return windows_1251 ? s : testing::utf8_of_cp1251(s);
    };
    std::string input = encoded("\xE1\n\xE0\n");
    for (int i = 0; i < 4000; ++i) {
      std::string line = rng() % 2 ? "\xE0\xE1" : "\xC0 \xE1";
      line += std::string(26 + rng() % 3, '\xE5');
      for (int n = static_cast<int>(rng() % 4); n > 0; --n) line += tail_bytes[rng() % 8];
      input += encoded(line) + (rng() % 3 ? "\n" : "\r\n");
    }
    const Encoding encoding = utf8 ? Encoding::utf8 : Encoding::windows_1251;
    EXPECT_EQ(model_difference(input, encoding, 0), "")
        << (!utf8                 ? "Windows-1251"
            : windows_1251_one_in ? "UTF-8 with Windows-1251 lines"
                                  : "UTF-8");
  }
}

// The order the model finds the lines of `input` in, each line's key read in the encoding
// the line is read in.
Presorted model_order(const std::string& input, bool utf8) {
  std::vector<std::string> keys;
  for (const testing::ReferenceSpan& line : testing::reference_spans(input)) {
    keys.push_back(
        testing::reference_key(line.content, testing::reference_line_utf8(line.content, utf8)));
  }
  if (std::is_sorted(keys.begin(), keys.end())) return Presorted::ascending;
  if (std::is_sorted(keys.rbegin(), keys.rend())) return Presorted::descending;
  return Presorted::neither;
}

TEST(Presorted, TellsTheOrderOfLinesThatShareTheirFirstBytes) {
  // Neighbours that share a stem, short of a chunk, around one and two chunks, or longer,
  // then part within tails of hyphens, spaces, CR, NUL, other bytes, letters of either case
  // and, in UTF-8, combining marks and a broken character: so that one line holds all the
  // other's key and all that was looked at to end it, or just not. Each pair stands alone;
  // after a copy of its first line (whose key is then known from the line before); with no
  // line end after the last; with the first line again after it (which the second must not
  // be taken to equal); with letters for more than a chunk after the second; with LF and
  // with CR LF. The UTF-8 lines also in a Windows-1251 input, where those of Russian letters
  // alone are read as UTF-8 and the others not.
  std::vector<std::string> symbols = {"-", " ", "\r",   std::string(1, '\0'),
                                      "x", "(", "\xE0", "\xC1"};
  std::vector<std::string> utf8_symbols;
  for (const std::string& symbol : symbols) utf8_symbols.push_back(testing::utf8_of_cp1251(symbol));
  for (const char* extra : {"\xD0\xB5", "\xCC\x88", "\xCC\x86", "\xD0"})
    utf8_symbols.emplace_back(extra);
  Crew crew(1);
  struct Texts {
    bool utf8;        // the lines' text
    bool utf8_input;  // the encoding the input is decided to be in
  };
  for (const auto [utf8, utf8_input] :
       {Texts{false, false}, Texts{true, true}, Texts{true, false}}) {
    const std::vector<std::string>& alphabet = utf8 ? utf8_symbols : symbols;
    std::vector<std::string> tails = {""};
    for (std::size_t from = 0; from < 1 + alphabet.size(); ++from) {
      for (const std::string& symbol : alphabet) tails.push_back(tails[from] + symbol);
    }
    for (const std::size_t stem_letters : {0u, 5u, 12u, 13u, 24u, 25u}) {
      std::string stem;
      for (std::size_t i = 0; i < stem_letters; ++i) stem += i % 3 ? '\xE5' : '\xC0';
      std::string run(14, '\xE0');
      if (utf8) {
        stem = testing::utf8_of_cp1251(stem);
        run = testing::utf8_of_cp1251(run);
      }
      for (const std::string line_end : {"\n", "\r\n"}) {
        for (const std::string& a : tails) {
          for (const std::string& b : tails) {
            const std::string first = stem + a + line_end;
            const std::string second = stem + b;
            const std::string longer = second + run;
            for (const std::string& input :
                 {first + second + line_end, first + first + second + line_end, first + second,
                  first + second + line_end + first, first + longer + line_end}) {
              const Lines lines(input, LineEnds::of(input, true),
                                utf8_input ? Encoding::utf8 : Encoding::windows_1251);
              std::vector<std::size_t> runs;
              ASSERT_EQ(presorted(lines, runs, crew), model_order(input, utf8_input))
                  << (utf8 ? "UTF-8 " : "") << (utf8_input ? "" : "in Windows-1251 ")
                  << testing::escaped(input);
            }
          }
        }
      }
    }
  }
}

TEST(Presorted, TellsTheOrderOfRunsOfCopiesAndOfLinesOfOneKey) {
  // Runs of copies of a line, short, longer than the blocks of about 4 KiB they are
  // compared in, and ending at the edge of one; then a line with one character changed
  // (to an ending byte, a letter, a hyphen, a space, a CR, a 0 byte, a byte above 0x7F, in
  // UTF-8 a lone lead byte or a combining mark, or nothing) or one added before its line
  // end; then more copies. Lines whose keys end at once (Latin), at an other byte, at one
  // above 0x7F, after a hyphen, at a final hyphen, or go on past the chunks read first. In
  // both encodings, with LF and CR LF, the last line with its line end or without.
  const std::vector<std::string> bases = {"\xE0\xE1\xE0\xE6\xF3\xF0, -\xE0, \xEC.",
                                          "\xF1\xEB\xEE\xE2\xEE (17)",
                                          "pe no bu",
                                          "\xE0-\xE1-(",
                                          "\xE0\xE1\x85 x",
                                          "\xB8\xE6-",
                                          std::string(30, '\xEF') + " 1"};
  const std::vector<std::string> common = {
      "", "x", "(", "\xE0", "\xFF", "-", " ", "\r", std::string(1, '\0'), "\x85"};
  Crew crew(1);
  for (const bool utf8 : {false, true}) {
    std::vector<std::string> symbols;
    for (const std::string& symbol : common)
      symbols.push_back(utf8 ? testing::utf8_of_cp1251(symbol) : symbol);
    if (utf8) {
      symbols.emplace_back("\xD0");
      symbols.emplace_back("\xCC\x88");
    }
    for (const std::string& base : bases) {
      for (const std::string line_end : {"\n", "\r\n"}) {
        const auto in_encoding = [&](const std::string& bytes) {
          return utf8 ? testing::utf8_of_cp1251(bytes) : bytes;
        };
        const std::string copy = in_encoding(base) + line_end;
        const std::size_t block_lines = 4096 / copy.size();
        for (std::size_t at = 0; at <= base.size(); ++at) {
          for (const std::string& symbol : symbols) {
            const std::string changed = in_encoding(base.substr(0, at)) + symbol +
                                        in_encoding(base.substr(std::min(at + 1, base.size()))) +
                                        line_end;
            for (const std::size_t before :
                 {std::size_t{1}, std::size_t{2}, std::size_t{700}, block_lines, block_lines + 1,
                  block_lines + 2, 2 * block_lines + 1}) {
              for (const std::size_t after : {0u, 2u, 300u}) {
                for (const bool last_end : {true, false}) {
                  const auto input_of = [&](std::size_t copies_before, std::size_t copies_after) {
                    std::string input;
                    for (std::size_t i = 0; i < copies_before; ++i) input += copy;
                    input += changed;
                    for (std::size_t i = 0; i < copies_after; ++i) input += copy;
                    if (!last_end) input.resize(input.size() - line_end.size());
                    return input;
                  };
                  const std::string input = input_of(before, after);
                  const Lines lines(input, LineEnds::of(input, true),
                                    utf8 ? Encoding::utf8 : Encoding::windows_1251);
                  std::vector<std::size_t> runs;
                  // Copies add nothing to the order: the model reads each line once.
                  ASSERT_EQ(presorted(lines, runs, crew),
                            model_order(input_of(std::min<std::size_t>(before, 2),
                                                 std::min<std::size_t>(after, 2)),
                                        utf8))
                      << (utf8 ? "UTF-8 " : "") << before << " copies of " << testing::escaped(copy)
                      << " then " << testing::escaped(changed) << " then " << after
                      << (last_end ? "" : ", no line end last");
                }
              }
            }
          }
        }
      }
    }
  }
}

// Input already sorted, or sorted and turned round (runs of equal keys then stand in reverse
// input order, and must come back in input order), with many equal keys: rounds of at least
// `least_lines` lines and `least_bytes` bytes drawn from `pool_lines` lines. Input of a
// megabyte and more is checked for order in two halves that meet at a line end past its
// middle: runs of equal keys straddle the join, and a line out of place around it must make
// a full sort.
struct OrderedInput {
  const char* name;
  unsigned seed;
  int rounds;
  int pool_lines;
  std::size_t least_lines;
  std::size_t least_bytes;
};

const OrderedInput ordered_inputs[] = {
    {"as_it_stands", 5, 20, 30, 2000, 0},
    {"across_its_halves", 9, 2, 12, 0, std::size_t{3} << 19},
};

void PrintTo(const OrderedInput& c, std::ostream* os) { *os << c.name; }

class TakesInputInOrderOrInReverseOrder : public ::testing::TestWithParam<OrderedInput> {};

TEST_P(TakesInputInOrderOrInReverseOrder, AndAFullSortOfOneLineOutOfPlace) {
  const OrderedInput& c = GetParam();
  const auto join = [](const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) joined += part;
    return joined;
  };
  std::mt19937 rng(c.seed);
  for (int round = 0; round < c.rounds; ++round) {
    const std::vector<std::string> pool =
        generated_lines(static_cast<unsigned>(round), c.pool_lines);
    std::vector<std::string> lines;
    std::size_t size = 0;
    while (lines.size() < c.least_lines || size < c.least_bytes) {
      std::string line = pool[rng() % pool.size()];
      std::replace(line.begin(), line.end(), '\n', 'x');
      lines.push_back(line + (rng() % 4 == 0 ? "\r\n" : "\n"));
      size += lines.back().size();
    }
    const std::string ascending = reference_sort(join(lines));
    std::vector<std::string> order = testing::reference_lines(ascending);
    ASSERT_EQ(first_difference(sorted(ascending), ascending), "") << "round " << round;
    std::reverse(order.begin(), order.end());
    const std::string descending = join(order);
    ASSERT_EQ(first_difference(sorted(descending), reference_sort(descending)), "")
        << "round " << round;
    // One line out of place anywhere makes a full sort of it: the first, of the greatest key,
    // swapped with the one past the middle line.
    std::vector<std::string> swapped = order;
    std::swap(swapped[0], swapped[swapped.size() / 2 + 1]);
    const std::string input_swapped = join(swapped);
    ASSERT_EQ(first_difference(sorted(input_swapped), reference_sort(input_swapped)), "")
        << "round " << round << ", swapped";
    // The first line moved next to the line that holds the middle byte: where it lands first
    // in the second half, only the join sees it out of order.
    std::size_t middle = 0;
    for (std::size_t at = 0; at + order[middle].size() <= descending.size() / 2; ++middle) {
      at += order[middle].size();
    }
    for (std::size_t i = middle - 3; i <= middle + 3; ++i) {
      std::vector<std::string> broken(order.begin() + 1, order.end());
      broken.insert(broken.begin() + static_cast<std::ptrdiff_t>(i), order.front());
      const std::string input_broken = join(broken);
      ASSERT_EQ(first_difference(sorted(input_broken), reference_sort(input_broken)), "")
          << "round " << round << ", moved to " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SortLines, TakesInputInOrderOrInReverseOrder,
                         ::testing::ValuesIn(ordered_inputs), row_name<OrderedInput>);

TEST(SortLines, SortsLargeInputWhereOneBucketHoldsMostLines) {
  // Most lines of a large input begin alike: the other lines are sorted first, split over
  // the two threads, then that bucket with both. Its lines tie for their first chunks and
  // part in their last bytes, where keys may end, go on past a hyphen, or be copies; in the
  // second case they part soon after the shared two letters.
  std::mt19937 rng(12);
  const std::vector<std::string> pool = generated_lines(3, 12);
  const std::string tails[] = {"\xE0", "\xE1\xE0", "-", "-\xE0", " 7", "\xC1", "", "\xE0 \xE0"};
  for (const std::string& stem : {std::string(60, '\xEF') + " \xEE", std::string("\xEF\xEE")}) {
    std::string input;
    while (input.size() < (std::size_t{6} << 19)) {
      if (rng() % 4 == 0) {
        std::string line = pool[rng() % pool.size()].substr(0, 24);
        std::replace(line.begin(), line.end(), '\n', 'x');
        input += line + "\n";
        continue;
      }
      input += stem;
      for (int i = 0; i < 3; ++i) input += tails[rng() % std::size(tails)];
      input += rng() % 8 == 0 ? "\r\n" : "\n";
    }
    ASSERT_EQ(first_difference(sorted(input), reference_sort(input)), "") << stem.size();
  }
}

// Inputs large enough for a part on each of eight threads, in the shapes that take the
// different ways through the sort: many buckets, a few large ones sorted by all threads at
// once, one that holds most lines with long ties, input in order and in reverse order,
// copies of one line, and equal keys.
std::vector<std::pair<std::string, std::string>> inputs_for_every_part(std::mt19937& rng) {
  constexpr std::size_t size = std::size_t{9} << 19;
  const auto fill = [&](const auto& line) {
    std::string input;
    while (input.size() < size) input += line() + (rng() % 4 == 0 ? "\r\n" : "\n");
    return input;
  };
  const auto clean = [](std::string line) {
    std::replace(line.begin(), line.end(), '\n', 'x');
    return line;
  };
  std::vector<std::pair<std::string, std::string>> inputs;
  std::vector<std::string> pool = generated_lines(7, 3000);
  inputs.emplace_back("few letters", fill([&] { return clean(pool[rng() % pool.size()]); }));
  inputs.emplace_back("every letter", fill([&] {
                        std::string line;
                        for (std::size_t n = 1 + rng() % 12; n > 0; --n)
                          line += static_cast<char>(0xC0 + rng() % 64);
                        return line + clean(pool[rng() % pool.size()].substr(0, 20));
                      }));
  // A few large buckets of short lines, which split into large parts again.
  inputs.emplace_back("two letters", fill([&] {
                        std::string line;
                        for (std::size_t n = 2 + rng() % 10; n > 0; --n)
                          line += "\xE0\xE0\xE0\xE1 -7"[rng() % 7];
                        return line;
                      }));
  const std::string tails[] = {"\xE0", "\xE1\xE0", "-", "-\xE0", " 7", "\xC1", "", "\xE0 \xE0"};
  inputs.emplace_back("one bucket of ties", fill([&] {
                        std::string line = std::string(40, '\xEF') + " \xEE";
                        for (int i = 0; i < 3; ++i) line += tails[rng() % std::size(tails)];
                        return rng() % 5 == 0 ? clean(pool[rng() % pool.size()].substr(0, 24))
                                              : line;
                      }));
  const std::vector<std::string> ascending =
      testing::reference_lines(reference_sort(inputs[0].second));
  std::string in_order;
  for (const std::string& line : ascending) in_order += line;
  inputs.emplace_back("in order", in_order);
  inputs.emplace_back("in reverse order",
                      std::accumulate(ascending.rbegin(), ascending.rend(), std::string()));
  inputs.emplace_back("copies",
                      fill([] { return std::string("\xE0\xE1\xE0\xE6\xF3\xF0, -\xE0"); }));
  // Copies with one line end, which are compared many lines at a time; then one line that
  // differs at the middle and at the end.
  std::string copies;
  while (copies.size() < size) copies += "\xE0\xE1\xE0\xE6\xF3\xF0, -\xE0, \xEC.\n";
  inputs.emplace_back("copies with LF", copies);
  for (const std::size_t at : {copies.size() / 2 / 15 * 15, copies.size() - 15}) {
    std::string one_smaller = copies;
    one_smaller[at + 5] = '\xE0';
    inputs.emplace_back("copies with LF, a smaller one at byte " + std::to_string(at), one_smaller);
  }
  // Keys that end at once: lines of Latin letters.
  inputs.emplace_back("Latin", fill([&] {
                        std::string line;
                        for (std::size_t n = 1 + rng() % 12; n > 0; --n)
                          line += "abcdefghijklmnopqrstuvwxyz ,"[rng() % 28];
                        return line;
                      }));
  // Equal keys in lines that differ past them, which keep their input order; and the same
  // with a line of a smaller key first, in the middle and last.
  std::size_t number = 0;
  const std::string equal_keys =
      fill([&] { return "\xF1\xEB\xEE\xE2\xEE (" + std::to_string(number++) + ")"; });
  inputs.emplace_back("equal keys", equal_keys);
  for (const std::size_t at :
       {std::size_t{0}, equal_keys.find('\n', equal_keys.size() / 2) + 1, equal_keys.size()}) {
    std::string one_smaller = equal_keys;
    one_smaller.insert(at, "\xE0\n");
    inputs.emplace_back("equal keys, a smaller one at byte " + std::to_string(at), one_smaller);
  }
  return inputs;
}

TEST(SortLines, GivesTheSameBytesOnOneTwoThreeAndEightThreadsAndUsesThemAll) {
  std::mt19937 rng(18);
  for (const auto& [shape, input] : inputs_for_every_part(rng)) {
    const std::string expected = reference_sort(input);
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      Crew crew(threads);
      ASSERT_EQ(first_difference(sorted(input, Encoding::windows_1251, crew), expected), "")
          << shape << ", " << threads << " threads";
      // Every step of the sort shared its work out among all the threads it was given.
      EXPECT_GT(crew.calls(), 0u) << shape;
      EXPECT_EQ(crew.narrowest(), threads) << shape << ": a step ran on fewer threads";
    }
  }
}

TEST(WriteLines, PutsEveryLineInTheTablesOrderOnEveryThreadCount) {
  // Short lines, and lines about as large as a block or larger, put in the table where the
  // threads' parts of it begin and end, first and last; the last line of the input has no
  // line end.
  std::mt19937 rng(31);
  std::string input;
  std::vector<std::pair<std::size_t, std::size_t>> at;  // each line's start and size
  const std::size_t block = Output::max_size;
  std::vector<std::size_t> large;
  for (const std::size_t size :
       {block - 2, block - 1, block, block + 1, block + block / 2, block / 2 + 1}) {
    for (int i = 0; i < 3; ++i) large.push_back(size);
  }
  while (input.size() < 5 * block || !large.empty()) {
    std::size_t size = 1 + rng() % 40;
    if (rng() % 64 == 0 && !large.empty()) {
      size = large.back();
      large.pop_back();
    }
    at.emplace_back(input.size(), size);
    input += std::string(size - 1, static_cast<char>('a' + rng() % 26)) + "\n";
  }
  input.back() = 'z';
  const Lines lines(input, LineEnds::of(input, true));
  const std::size_t n = at.size();
  std::vector<std::size_t> by_size(n);
  std::iota(by_size.begin(), by_size.end(), std::size_t{0});
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&](std::size_t x, std::size_t y) { return at[x].second > at[y].second; });
  for (const unsigned threads : {1u, 2u, 3u, 8u}) {
    std::vector<std::vector<std::size_t>> orders(3, std::vector<std::size_t>(n));
    std::iota(orders[0].begin(), orders[0].end(), std::size_t{0});
    std::iota(orders[1].begin(), orders[1].end(), std::size_t{0});
    std::shuffle(orders[1].begin(), orders[1].end(), rng);
    // The largest lines at the edges of the parts, the rest in a shuffled order between.
    orders[2] = orders[1];
    std::vector<std::size_t> edges{0, n - 1};
    for (unsigned p = 1; p < threads; ++p) {
      edges.push_back(Parts(n, threads).start(p) - 1);
      edges.push_back(Parts(n, threads).start(p));
    }
    for (std::size_t e = 0; e < edges.size(); ++e) {
      const auto moved = std::find(orders[2].begin(), orders[2].end(), by_size[e]);
      std::iter_swap(moved, orders[2].begin() + static_cast<std::ptrdiff_t>(edges[e]));
    }
    for (std::size_t o = 0; o < orders.size(); ++o) {
      PlaceTable table(n);
      std::string expected;
      for (std::size_t i = 0; i < n; ++i) {
        const auto [start, size] = at[orders[o][i]];
        table[i] = lines.place(start, size);
        expected += input.substr(start, size);
        if (expected.back() != '\n') expected += '\n';
      }
      Sorted order;
      order.form = Sorted::Form::table;
      order.lines = std::move(table);
      Crew crew(threads);
      ASSERT_EQ(first_difference(written(lines, order, crew), expected), "")
          << "order " << o << ", " << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace a_sort
