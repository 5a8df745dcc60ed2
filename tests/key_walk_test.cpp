#include "key/key_walk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp1251.hpp"
#include "first_difference.hpp"
#include "generated_lines.hpp"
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
    KeyReader pair(lines[i], Encoding::utf8);
    const auto symbol = [&](std::size_t k) {
      return k < key.size() ? key_symbol(static_cast<unsigned char>(key[k])) : 0u;
    };
    ASSERT_EQ(pair.next_pair(), symbol(0) * key_symbols + symbol(1)) << i;
    for (std::size_t j = 0; j < lines.size(); j += 5) {
      ASSERT_EQ(
          chunk_order(KeyReader(lines[i], Encoding::utf8), KeyReader(lines[j], Encoding::utf8)),
          model_sign(lines[i], lines[j]))
          << i << ' ' << j;
    }
  }
}

}  // namespace
}  // namespace a_sort
