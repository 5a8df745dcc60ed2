#include "key/key_walk.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cp1251.hpp"
#include "first_difference.hpp"
#include "generated_lines.hpp"
#include "key/letter_runs.hpp"
#include "reference.hpp"

namespace a_sort {
namespace {

using testing::cp1251;
using testing::generated_lines;
using testing::reference_key;

int sign(int v) { return (v > 0) - (v < 0); }

// Keys compare as unsigned bytes, as std::string's char traits do.
int key_sign(const std::string& a, const std::string& b) {
  return sign(reference_key(a).compare(reference_key(b)));
}

// The key bytes the public order builds for `line`.
std::string key_of(const std::string& line, Encoding encoding = Encoding::windows_1251) {
  std::string key(line.size() + 1, '\0');
  (encoding == Encoding::utf8 ? convert_utf8 : convert)(line.c_str(), key.data());
  return key.substr(0, key.find('\0'));
}

// All of a key, byte by byte.
std::string walk(KeyReader reader) {
  std::string key;
  for (unsigned char b; (b = reader.next()) != key_end;) key += static_cast<char>(b);
  return key;
}

// The order of two keys by their chunks alone.
int chunk_order(KeyReader a, KeyReader b) {
  for (;;) {
    const std::uint64_t x = a.next_chunk();
    const std::uint64_t y = b.next_chunk();
    if (x != y) return x < y ? -1 : 1;
    if ((x & 1) == 0) return 0;  // both keys end in this chunk
  }
}

TEST(KeyReader, EndsTheLineWhereItsLineEndBegins) {
  // A line inside a larger buffer: whether a hyphen is final hangs on the bytes after it.
  struct Case {
    std::string buffer;  // the line and what follows it
    LineEnd line_end;
    std::string key_of;  // the line alone, as the public order sees it
  };
  const Case cases[] = {
      {cp1251("а-\nб"), LineEnd::lf, cp1251("а-")},
      {cp1251("а-\r\nб"), LineEnd::cr_lf, cp1251("а-")},
      {cp1251("а-\r\nб"), LineEnd::lf, cp1251("а-\r")},
      {cp1251("а-\r\r\n"), LineEnd::cr_lf, cp1251("а-\r\r")},
      {cp1251("а-\rб\n"), LineEnd::cr_lf, cp1251("а-\rб")},
      {cp1251("а-\r"), LineEnd::cr_lf, cp1251("а-\r")},
      {std::string(cp1251("а-")) + '\0' + "\n", LineEnd::cr_lf, cp1251("а-")},
      {cp1251("а- \n"), LineEnd::cr_lf, cp1251("а- ")},
      {cp1251("а--\n"), LineEnd::lf, cp1251("а--")},
      {cp1251("а б-в-\r\n"), LineEnd::cr_lf, cp1251("а б-в-")},
  };
  for (const Case& c : cases) {
    const KeyReader reader(c.buffer.data(), c.buffer.data() + c.buffer.size(), c.line_end);
    EXPECT_EQ(walk(reader), key_of(c.key_of)) << testing::escaped(c.buffer);
  }
}

TEST(KeyReader, ChunksOrderAsTheKeys) {
  const std::vector<std::string> lines = generated_lines(7, 800);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t j = 0; j < lines.size(); j += 5) {
      ASSERT_EQ(chunk_order(KeyReader(lines[i]), KeyReader(lines[j])), key_sign(lines[i], lines[j]))
          << i << ' ' << j;
    }
  }
}

TEST(KeyReader, ReadsUtf8AsTheModelDoes) {
  // Chunks, pairs and single key bytes of UTF-8 lines, against the model's keys; the lines
  // also sit in a buffer with a line end after them, as the sort reads them.
  const std::vector<std::string> lines = testing::generated_utf8_lines(9, 700);
  const auto model_sign = [](const std::string& a, const std::string& b) {
    return sign(testing::reference_key_utf8(a).compare(testing::reference_key_utf8(b)));
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string buffer = lines[i] + "\r\n";
    const KeyReader in_buffer(buffer.data(), buffer.data() + buffer.size(), LineEnd::cr_lf,
                              Encoding::utf8);
    const std::string key = key_of(lines[i], Encoding::utf8);
    ASSERT_EQ(walk(in_buffer), key) << i;
    KeyReader three(lines[i], Encoding::utf8);
    const auto symbol = [&](std::size_t k) {
      return k < key.size() ? key_symbol(static_cast<unsigned char>(key[k])) : 0u;
    };
    ASSERT_EQ(three.next_three(), (symbol(0) * key_symbols + symbol(1)) * key_symbols + symbol(2))
        << i;
    for (std::size_t j = 0; j < lines.size(); j += 5) {
      ASSERT_EQ(
          chunk_order(KeyReader(lines[i], Encoding::utf8), KeyReader(lines[j], Encoding::utf8)),
          model_sign(lines[i], lines[j]))
          << i << ' ' << j;
    }
  }
}

// Lines made to meet the fast paths of the walk at every place: runs of letters of every
// length up to past a vector's width, Ё among them, broken by spaces, hyphens and bytes that
// end the key, hyphens at the end; in UTF-8 also decomposed Ё and Й, marks after other
// letters, ill-formed and longer characters.
std::vector<std::string> shaped_lines(std::mt19937& rng, bool utf8, int count) {
  const std::string breaks[] = {
      " ",  "-",    "  ",   " -",   "- ",   "--",   ",",   "a", std::string(1, '\0'),
      "\r", "\x7F", "\xBF", "\xA7", "\xB9", "\xA0", "\x96"};
  const std::string utf8_extras[] = {"\xCC\x88", "\xCC\x86",     "\xD0",     "\xD1\xFF",
                                     "\xC0\xB0", "\xE2\x80\x94", "\xD0\x81", "\xD1\x91"};
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line;
    while (line.size() < 40 + rng() % 41) {
      std::string word;
      for (std::size_t n = rng() % 21; n > 0; --n) {
        const auto pick = rng() % 40;
        word += pick == 0 ? '\xA8' : pick == 1 ? '\xB8' : static_cast<char>(0xC0 + rng() % 64);
      }
      std::string piece = utf8 ? testing::utf8_of_cp1251(word) : word;
      if (utf8 && rng() % 3 == 0) {
        piece.insert(rng() % (piece.size() + 1), utf8_extras[rng() % std::size(utf8_extras)]);
      }
      line += piece;
      line += breaks[rng() % (rng() % 3 == 0 ? std::size(breaks) : 2)];
    }
    lines.push_back(line);
  }
  return lines;
}

// The symbol at `i` of a key in the model's form ('A' + place for a letter, '-' for a final
// hyphen), 0 past its end.
unsigned model_symbol(const std::string& key, std::size_t i) {
  return i >= key.size() ? 0u : key[i] == '-' ? 1u : static_cast<unsigned>(2 + (key[i] - 'A'));
}

// The chunks of a key in the model's form, as next_chunk yields them, up to the one the key
// ends in.
std::vector<std::uint64_t> model_chunks(const std::string& key) {
  std::vector<std::uint64_t> chunks;
  for (std::size_t at = 0;; at += 12) {
    std::uint64_t packed = 0;
    for (std::size_t i = at; i < at + 12; ++i) packed = packed * 35 + model_symbol(key, i);
    const bool more = key.size() > at + 12;
    chunks.push_back(packed << 1 | (more ? 1 : 0));
    if (!more) return chunks;
  }
}

// next_three against the model's key: the first three symbols, then the walk goes on from
// the fourth.
void expect_three(KeyReader three, const std::string& key, const std::string& buffer) {
  const unsigned first = (model_symbol(key, 0) * 35 + model_symbol(key, 1)) * 35;
  ASSERT_EQ(three.next_three(), first + model_symbol(key, 2)) << testing::escaped(buffer);
  for (std::size_t i = 3; i <= key.size(); ++i) {
    ASSERT_EQ(key_symbol(three.next()), model_symbol(key, i))
        << testing::escaped(buffer) << " symbol " << i;
  }
}

TEST(KeyReader, FirstThreeHoldWhateverStandsInTheirPlace) {
  // The quick way takes three two-byte letters (or three letter bytes) at once: each byte
  // that may break it, at each of the first eight places of a line of letters.
  const std::string pieces[] = {
      " ",        "-",        ",",        "a",        std::string(1, '\0'),
      "\r",       "\n",       "\x7F",     "\xBF",     "\xA8",
      "\xB8",     "\xD0",     "\xD1",     "\xCC",     "\xCC\x88",
      "\xCC\x86", "\xD1\xFF", "\xD0\xFF", "\xD0\xD0", "\xD1\xC0",
      "\xD2\x90", "\xD3\x81", "\xCF\x80", "\xC0\xB0", "\xE2\x80\x94",
      "\xD0\x81", "\xD1\x91", "\xD0\x90", "\xD1\x8F", "\xD0\x8F",
      "\xD1\x90", "\x90",     "\x81"};
  for (const bool utf8 : {false, true}) {
    const Encoding encoding = utf8 ? Encoding::utf8 : Encoding::windows_1251;
    const std::string letters =
        utf8 ? testing::utf8_of_cp1251(cp1251("ейиабвгд")) : std::string(cp1251("ейиабвгд"));
    for (const std::string& piece : pieces) {
      for (std::size_t at = 0; at <= 8; ++at) {
        for (std::size_t size = 0; size <= letters.size() + piece.size(); ++size) {
          const std::string line =
              (letters.substr(0, at) + piece + letters.substr(at)).substr(0, size);
          const std::vector<char> exact(line.begin(), line.end());
          expect_three(KeyReader(exact.data(), exact.data() + exact.size(), LineEnd::lf, encoding),
                       reference_key(line.substr(0, line.find('\n')), utf8), line);
        }
      }
    }
  }
}

TEST(KeyReader, ChunksAndPairsHoldAtEveryLengthAndEnd) {
  // Every cut of each shaped line, as the last bytes of the input or followed by its line end
  // and the letters of a next line: whatever the runs read past the key ends its chunks as
  // the model says.
  std::mt19937 rng(18);
  for (const bool utf8 : {false, true}) {
    const Encoding encoding = utf8 ? Encoding::utf8 : Encoding::windows_1251;
    for (const std::string& whole : shaped_lines(rng, utf8, 150)) {
      for (std::size_t size = 0; size <= whole.size(); ++size) {
        const std::string line = whole.substr(0, size);
        const std::string key = testing::reference_key(line, utf8);
        const std::vector<std::uint64_t> expected = model_chunks(key);
        const std::string next_line(rng() % 40, utf8 ? '\xD0' : '\xE0');
        const std::pair<std::string, LineEnd> buffers[] = {
            {line, LineEnd::none},
            {line + "\n" + next_line, LineEnd::lf},
            {line + "\r\n" + next_line, LineEnd::cr_lf}};
        for (const auto& [buffer, line_end] : buffers) {
          // A block of just the buffer's size, so that a sanitizer sees any read past it.
          const std::vector<char> exact(buffer.begin(), buffer.end());
          const char* const begin = exact.data();
          KeyReader chunks(begin, begin + buffer.size(), line_end, encoding);
          for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(chunks.next_chunk(), expected[i])
                << testing::escaped(buffer) << " chunk " << i << (utf8 ? " utf-8" : "");
          }
          std::uint64_t high = 0;
          std::uint64_t low = 0;
          KeyReader two(begin, begin + buffer.size(), line_end, encoding);
          read_chunks(two, high, low);
          ASSERT_EQ(high, expected[0]) << testing::escaped(buffer);
          ASSERT_EQ(low, expected.size() > 1 ? expected[1] : 0) << testing::escaped(buffer);
          KeyReader three(begin, begin + buffer.size(), line_end, encoding);
          expect_three(three, key, buffer);
        }
      }
    }
  }
}

// Lines of spaces and hyphens, alone or before the rest of a key, which the walk passes at
// once: every mix of the two up to twelve, then each thing that may follow them (nothing, a
// byte that ends the key, a letter, a UTF-8 letter or a byte of one), as the last bytes of the
// input or before a line end and more lines: the first three, the chunks and the walk as the
// model has them.
TEST(KeyReader, SpacesAndHyphensHoldBeforeAnythingThatFollows) {
  const std::string after[] = {"",
                               "\r",
                               std::string(1, '\0'),
                               ",",
                               "a",
                               "\xE0",
                               "\xE0\xE1\xE2\xE3",
                               "\xD0\xB0\xD0\xB1",
                               "\xD0",
                               "\xCC\x88",
                               "\xE0 -"};
  for (const bool utf8 : {false, true}) {
    const Encoding encoding = utf8 ? Encoding::utf8 : Encoding::windows_1251;
    for (unsigned size = 0; size <= 12; ++size) {
      for (unsigned bits = 0; bits < (1u << size); ++bits) {
        std::string blanks;
        for (unsigned i = 0; i < size; ++i) blanks += (bits >> i & 1) ? '-' : ' ';
        for (const std::string& rest : after) {
          const std::string line = blanks + rest;
          const std::pair<std::string, LineEnd> buffers[] = {
              {line, LineEnd::none},
              {line + "\n\xE0\xE0", LineEnd::lf},
              {line + "\r\n\xE0\xE0", LineEnd::cr_lf}};
          for (const auto& [buffer, line_end] : buffers) {
            const std::string key = reference_key(line, utf8);
            const std::vector<char> exact(buffer.begin(), buffer.end());
            const char* const begin = exact.data();
            const char* const end = begin + exact.size();
            expect_three(KeyReader(begin, end, line_end, encoding), key, buffer);
            const std::vector<std::uint64_t> expected = model_chunks(key);
            KeyReader chunks(begin, end, line_end, encoding);
            for (std::size_t i = 0; i < expected.size(); ++i) {
              ASSERT_EQ(chunks.next_chunk(), expected[i])
                  << testing::escaped(buffer) << " chunk " << i << (utf8 ? " utf-8" : "");
            }
          }
        }
      }
    }
  }
}

// A run reader's answer for the bytes at `p` (at least its window) against the model: the
// letters it takes are letters and their symbols are its digits, it takes at most `most`,
// and it stops short only where the next character is no letter it reads.
template <class Reader>
void expect_run(Reader reader, const unsigned char* p, std::size_t most, bool utf8,
                std::size_t window, bool reads_yo) {
  const letter_runs::Run run = reader(p, most);
  const std::size_t size = utf8 ? 2 : 1;
  const auto letter_at = [&](std::size_t i) -> int {  // the model's place, or -1
    if ((i + 1) * size > window) return -1;
    const std::string key = testing::reference_key(
        std::string_view(reinterpret_cast<const char*>(p) + i * size, size), utf8);
    if (key.size() != 1 || key[0] == '-') return -1;
    return key[0] - 'A';
  };
  const std::string shown =
      testing::escaped(std::string_view(reinterpret_cast<const char*>(p), window));
  ASSERT_LE(run.letters, most) << shown;
  ASSERT_EQ(run.bytes, run.letters * size) << shown;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 12; ++i) {
    const int place = i < run.letters ? letter_at(i) : -2;
    ASSERT_NE(place, -1) << shown << " letter " << i;
    value = value * 35 + static_cast<std::uint64_t>(place + 2);
  }
  ASSERT_EQ(run.value, value) << shown << " most " << most;
  if (run.letters < most) {
    const int place = letter_at(run.letters);
    EXPECT_TRUE(place == -1 || (!reads_yo && place == 6)) << shown << " stops at " << run.letters;
  }
}

TEST(LetterRuns, ReadAsTheModelAtEveryMost) {
  // Windows of random bytes, mostly letters in either encoding, each way of reading runs at
  // every limit on the letters.
  std::mt19937 rng(1251);
  for (int round = 0; round < 4000; ++round) {
    const bool utf8 = round % 2 == 1;
    std::string cp;
    for (int i = 0; i < 24; ++i) {
      const auto pick = rng() % 30;
      cp += pick == 0   ? '\xA8'
            : pick == 1 ? '\xB8'
            : pick == 2 ? static_cast<char>(rng() % 256)
                        : static_cast<char>(0xC0 + rng() % 64);
    }
    std::string bytes = utf8 ? testing::utf8_of_cp1251(cp) : cp;
    if (rng() % 4 == 0) bytes[rng() % 24] = static_cast<char>(rng() % 256);
    bytes.resize(40, 'a');
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t most = 1; most <= 12; ++most) {
      if (utf8) {
        expect_run(letter_runs::portable::utf8, p, most, true, letter_runs::portable::utf8_window,
                   false);
      } else {
        expect_run(letter_runs::portable::cp1251, p, most, false,
                   letter_runs::portable::cp1251_window, false);
      }
#if A_SORT_SSE2
      if (utf8) {
        expect_run(letter_runs::sse2::utf8, p, most, true, letter_runs::sse2::utf8_window, true);
      } else {
        expect_run(letter_runs::sse2::cp1251, p, most, false, letter_runs::sse2::cp1251_window,
                   true);
      }
#endif
    }
  }
}

}  // namespace
}  // namespace a_sort
