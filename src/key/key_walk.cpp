#include "key/key_walk.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace a_sort {
namespace {

// Chunks count in symbols 0..34 for key_end, key_final_hyphen and the letters, so that 12
// of them fit in 62 bits as digits of a base-35 number. The same table marks the bytes that
// are no letter with codes above the symbols.
constexpr unsigned radix = key_symbols;
constexpr unsigned char symbol_skip = 35;
constexpr unsigned char symbol_hyphen = 36;
constexpr unsigned char symbol_other = 37;

constexpr std::array<unsigned char, 256> make_symbols() {
  std::array<unsigned char, 256> symbols{};
  for (std::size_t b = 0; b < 256; ++b) {
    const unsigned char kind = detail::kinds[b];
    symbols[b] = kind >= key_first_letter ? static_cast<unsigned char>(key_symbol(kind))
                 : kind == detail::skip   ? symbol_skip
                 : kind == detail::hyphen ? symbol_hyphen
                                          : symbol_other;
  }
  return symbols;
}

constexpr std::array<unsigned char, 256> symbols = make_symbols();

constexpr std::array<std::uint64_t, key_chunk_size + 1> powers_of_radix = [] {
  std::array<std::uint64_t, key_chunk_size + 1> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * radix;
  return powers;
}();
// A chunk and the flag for the rest of the key fit in 64 bits.
static_assert(powers_of_radix[key_chunk_size] < (std::uint64_t{1} << 63));

// Eight line bytes as one word, the first in the low byte.
std::uint64_t load8(const unsigned char* p) {
  std::uint64_t word = 0;
  for (int i = 7; i >= 0; --i) word = word << 8 | p[i];
  return word;
}

constexpr std::uint64_t every_byte(unsigned char b) { return 0x0101010101010101u * b; }

// How many of the eight bytes at `p` are, from the first on, letters 0xC0 to 0xFF
// (А to я, the two top bits set).
std::size_t leading_letters(const unsigned char* p) {
  const std::uint64_t word = load8(p);
  const std::uint64_t not_letter = ~(word & (word << 1)) & every_byte(0x80);
  if (not_letter == 0) return 8;
  return static_cast<std::size_t>(std::countr_zero(not_letter)) / 8;
}

// The first `run` (1 to 8) of the eight bytes at `p`, all letters 0xC0 to 0xFF, as a
// base-35 number of `run` digits: the letter's place in the code page block, plus one from
// Ж on for Ё, plus two for key_end and the final hyphen below the letters. Pairs, then
// fours, then the eight are joined with one multiplication each.
std::uint64_t letter_run(const unsigned char* p, std::size_t run) {
  const std::uint64_t place = load8(p) & every_byte(0x1F);
  const std::uint64_t after_yo = ((place + every_byte(0x80 - 6)) & every_byte(0x80)) >> 7;
  std::uint64_t digits = place + after_yo + every_byte(2);
  // Leading zero digits in front of the run's, so the number is the run's alone.
  if (run < 8) digits <<= 8 * (8 - run);
  const std::uint64_t pairs =
      (digits & 0x00FF00FF00FF00FFu) * radix + ((digits >> 8) & 0x00FF00FF00FF00FFu);
  const std::uint64_t fours =
      (pairs & 0x0000FFFF0000FFFFu) * (radix * radix) + ((pairs >> 16) & 0x0000FFFF0000FFFFu);
  return (fours & 0xFFFFFFFFu) * (radix * radix * radix * radix) + (fours >> 32);
}

// How many of the four two-byte characters in the eight bytes at `p` are, from the first on,
// UTF-8 Russian letters А to я (D0 90 to D1 8F), and their digits as letter_run has them, one
// in each 16-bit lane, the first in the low one.
std::size_t leading_utf8_letters(const unsigned char* p, std::uint64_t& digits) {
  constexpr std::uint64_t lanes = 0x0001000100010001u;
  const std::uint64_t word = load8(p);
  const std::uint64_t lead = word & (lanes * 0xFF);
  const std::uint64_t next = (word >> 8) & (lanes * 0xFF);
  // The place after U+0400 (А is 0x10, я 0x4F), moved so that the letters are 0x80 to 0xBF.
  const std::uint64_t place = ((lead & lanes) << 6 | (next & (lanes * 0x3F))) + lanes * 0x70;
  const std::uint64_t bad = ((lead & (lanes * 0xFE)) ^ (lanes * 0xD0)) |
                            ((next & (lanes * 0xC0)) ^ (lanes * 0x80)) |
                            ((place & (lanes * 0xC0)) ^ (lanes * 0x80));
  const std::uint64_t not_letter = (bad + lanes * 0xFF) & (lanes << 8);
  const std::uint64_t index = place & (lanes * 0x1F);
  const std::uint64_t after_yo = ((index + lanes * (0x80 - 6)) & (lanes * 0x80)) >> 7;
  digits = index + after_yo + lanes * 2;
  if (not_letter == 0) return 4;
  return static_cast<std::size_t>(std::countr_zero(not_letter)) / 16;
}

// The first `run` (1 to 4) of those digits as a base-35 number.
std::uint64_t utf8_letter_run(std::uint64_t digits, std::size_t run) {
  if (run < 4) digits <<= 16 * (4 - run);
  const std::uint64_t pairs =
      (digits & 0x0000FFFF0000FFFFu) * radix + ((digits >> 16) & 0x0000FFFF0000FFFFu);
  return (pairs & 0xFFFFFFFFu) * (radix * radix) + (pairs >> 32);
}

// What next_chunk needs of each encoding: runs of plain letters taken a word at a time, and
// one character at a time otherwise.
using Cursor = KeyReader::Cursor;

struct Cp1251Text {
  // The letters that start the eight bytes at `at`, at most `most`, as a base-35 number.
  static std::size_t letters(const Cursor& at, std::size_t most, std::uint64_t& value,
                             std::size_t& bytes) {
    const std::size_t run = std::min(leading_letters(at.p), most);
    if (run > 0) value = letter_run(at.p, run);
    bytes = run;
    return run;
  }
  static detail::Utf8Char one(const Cursor& at) { return {at[0], 1}; }
};

struct Utf8Text {
  static std::size_t letters(const Cursor& at, std::size_t most, std::uint64_t& value,
                             std::size_t& bytes) {
    std::uint64_t digits = 0;
    std::size_t run = std::min(leading_utf8_letters(at.p, digits), most);
    // A combining mark after the last letter may change it: that one goes the slow way.
    if (run > 0 && at.holds(2 * run + 1) && at[2 * run] == detail::combining_mark_lead) --run;
    if (run > 0) value = utf8_letter_run(digits, run);
    bytes = 2 * run;
    return run;
  }
  static detail::Utf8Char one(const Cursor& at) { return detail::utf8_char(at); }
};

// Reads a chunk from `line` on (see KeyReader::next_chunk) and moves it past what it read.
// Symbols are added at their place from the left, so a key that ends inside the chunk
// leaves the rest at key_end, symbol 0.
template <class Text>
std::uint64_t read_chunk(Cursor& from) {
  Cursor line = from;
  std::uint64_t packed = 0;
  std::size_t taken = 0;
  while (taken < key_chunk_size && !line.exhausted()) {
    if (line.holds(8)) {
      // Keys are mostly runs of plain letters: take several at once.
      std::uint64_t value = 0;
      std::size_t bytes = 0;
      const std::size_t run = Text::letters(line, key_chunk_size - taken, value, bytes);
      if (run > 0) {
        taken += run;
        packed += value * powers_of_radix[key_chunk_size - taken];
        line.advance(bytes);
        continue;
      }
    }
    const detail::Utf8Char ch = Text::one(line);
    const unsigned char s = symbols[ch.byte];
    if (s < radix) {
      ++taken;
      packed += s * powers_of_radix[key_chunk_size - taken];
      line.advance(ch.size);
    } else if (s == symbol_skip) {
      line.advance(ch.size);
    } else if (s == symbol_hyphen) {
      line.advance(ch.size);
      if (line.ends_here()) {
        ++taken;
        packed += powers_of_radix[key_chunk_size - taken];  // symbol 1
        break;
      }
    } else {
      break;
    }
  }
  from.p = line.p;
  return packed << 1 | (taken == key_chunk_size ? 1 : 0);
}

}  // namespace

int compare(KeyReader a, KeyReader b) {
  return detail::compare_walks([&] { return a.next(); }, [&] { return b.next(); });
}

unsigned char KeyReader::next() {
  Cursor line{p_, *this};
  const unsigned char byte = next_key_byte(line, encoding_);
  p_ = line.p;
  return byte;
}

unsigned KeyReader::next_pair() {
  if (encoding_ == Encoding::utf8) return next_pair_utf8();
  // Most keys begin with two plain letters.
  if (end_ - p_ >= 2 && symbols[p_[0]] < radix && symbols[p_[1]] < radix) {
    const unsigned pair = symbols[p_[0]] * radix + symbols[p_[1]];
    p_ += 2;
    return pair;
  }
  const unsigned first = key_symbol(next());
  return first * radix + key_symbol(next());
}

unsigned KeyReader::next_pair_utf8() {
  // Most keys begin with two plain letters; eight bytes hold any two characters.
  if (end_ - p_ >= 8) {
    const detail::Utf8Char a = detail::utf8_char(Cursor{p_, *this});
    const detail::Utf8Char b = detail::utf8_char(Cursor{p_ + a.size, *this});
    if (symbols[a.byte] < radix && symbols[b.byte] < radix) {
      p_ += a.size + b.size;
      return symbols[a.byte] * radix + symbols[b.byte];
    }
  }
  const unsigned first = key_symbol(next());
  return first * radix + key_symbol(next());
}

std::uint64_t KeyReader::next_chunk() {
  Cursor line{p_, *this};
  const std::uint64_t chunk =
      encoding_ == Encoding::utf8 ? read_chunk<Utf8Text>(line) : read_chunk<Cp1251Text>(line);
  p_ = line.p;
  // A full chunk: the key goes on if anything but its end follows.
  if ((chunk & 1) == 0) return chunk;
  KeyReader peek = *this;
  return peek.next() != key_end ? chunk : chunk & ~std::uint64_t{1};
}

}  // namespace a_sort
