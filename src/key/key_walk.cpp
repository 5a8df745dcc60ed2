#include "key/key_walk.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "key/letter_runs.hpp"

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

// For the first three symbols: a letter's symbol, and no_letter for anything else, so that
// three are letters where their OR is below no_letter. By Windows-1251 byte, and by a
// two-byte UTF-8 character's place after U+0400 (see detail::cyrillic_letters).
constexpr unsigned char no_letter = 0x40;
static_assert(key_symbols <= no_letter);
constexpr std::array<unsigned char, 256> letter_symbols = [] {
  std::array<unsigned char, 256> letters{};
  for (std::size_t b = 0; b < 256; ++b) letters[b] = symbols[b] < radix ? symbols[b] : no_letter;
  return letters;
}();
constexpr std::array<unsigned char, 128> cyrillic_symbols = [] {
  std::array<unsigned char, 128> letters{};
  for (std::size_t place = 0; place < 128; ++place) {
    letters[place] = letter_symbols[detail::cyrillic_letters[place]];
  }
  return letters;
}();

using letter_runs::powers;

// A chunk's place `n` digits from the left is a division by radix^n of where a run of letters
// stands from the left end: exact, so a multiplication by the inverse of radix^n modulo 2^64.
constexpr std::uint64_t inverse(std::uint64_t odd) {
  std::uint64_t x = odd;  // right in the low three bits; each step doubles them
  for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
  return x;
}
constexpr std::array<std::uint64_t, key_chunk_size + 1> inverse_powers = [] {
  std::array<std::uint64_t, key_chunk_size + 1> p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = inverse(powers[i]);
  return p;
}();
static_assert(powers[7] * inverse_powers[7] == 1 && powers[12] * inverse_powers[12] == 1);
// A chunk and the flag for the rest of the key fit in 64 bits.
static_assert(powers[key_chunk_size] < (std::uint64_t{1} << 63));

// What next_chunk needs of each encoding: runs of plain letters taken many at a time, and
// one character at a time otherwise.
using Cursor = KeyReader::Cursor;

struct Cp1251Text {
  static constexpr std::size_t window = letter_runs::cp1251_window;
  static letter_runs::Run letters(const Cursor& at, std::size_t most) {
    return letter_runs::cp1251(at.p, most);
  }
  // Whether the character that starts with `byte` ends the key.
  static bool ends_key(unsigned char byte) { return symbols[byte] == symbol_other; }
  static detail::Utf8Char one(const Cursor& at) { return detail::Cp1251Chars::at(at); }
};

struct Utf8Text {
  static constexpr std::size_t window = letter_runs::utf8_window;
  static letter_runs::Run letters(const Cursor& at, std::size_t most) {
    letter_runs::Run run = letter_runs::utf8(at.p, most);
    // A combining mark after the last letter may change it: that one goes the slow way.
    if (run.letters > 0 && at.holds(run.bytes + 1) && detail::may_start_mark(at[run.bytes])) {
      run = run.letters > 1 ? letter_runs::utf8(at.p, run.letters - 1) : letter_runs::Run{0, 0, 0};
    }
    return run;
  }
  // Whether the character that starts with `byte` ends the key; for a byte above 0x7F the
  // slow way tells.
  static bool ends_key(unsigned char byte) { return byte < 0x80 && symbols[byte] == symbol_other; }
  static detail::Utf8Char one(const Cursor& at) { return detail::Utf8Chars::at(at); }
};

// Whether `byte` is a space or a hyphen, one byte each in either encoding.
static_assert(symbol_hyphen == symbol_skip + 1);
inline bool space_or_hyphen(unsigned char byte) {
  return static_cast<unsigned>(symbols[byte] - symbol_skip) < 2;
}

// Moves `line` past the spaces and hyphens at it, which add nothing to a key, up to the first
// other byte or a final hyphen (see detail::next_key_byte), which it stops at: whether it did.
inline bool pass_spaces_and_hyphens(Cursor& line) {
  std::size_t n = 0;
  while (line.holds(n + 1) && space_or_hyphen(line[n])) ++n;
  if (n == 0) return false;
  // Only the last can be final: a space or a hyphen after one ends no line.
  line.advance(n - 1);
  if (symbols[line[0]] == symbol_hyphen) {
    Cursor after = line;
    after.advance(1);
    if (detail::final_hyphen(after)) return true;
  }
  line.advance(1);
  return false;
}

// Many lines hold spaces and hyphens alone: where the key goes on from spaces and hyphens to
// its end, the walk passes them all at once and its next three symbols are `three`, where
// next() would leave it.
bool ends_in_spaces_and_hyphens(Cursor& line, Encoding encoding, unsigned& three) {
  if (line.exhausted() || !space_or_hyphen(line[0])) return false;
  if (pass_spaces_and_hyphens(line)) {
    line.advance(1);
    three = key_symbol(key_final_hyphen) * radix * radix;
    return true;
  }
  three = 0;
  return line.exhausted() || ((encoding == Encoding::windows_1251 || line[0] < 0x80) &&
                              symbols[line[0]] == symbol_other);
}

// Reads a chunk from `line` on (see KeyReader::next_chunk) and moves it past what it read.
// Symbols are added at their place from the left, so a key that ends inside the chunk
// leaves the rest at key_end, symbol 0.
template <class Text>
std::uint64_t read_chunk(Cursor& from) {
  Cursor line = from;
  std::uint64_t packed = 0;
  std::size_t taken = 0;
  // Whether a run may start here: not right after a run that ended short of what it could take.
  bool run_may_start = true;
  while (taken < key_chunk_size && !line.exhausted()) {
    if (run_may_start && line.holds(Text::window)) {
      // Keys are mostly runs of plain letters: take several at once.
      const std::size_t most = key_chunk_size - taken;
      const letter_runs::Run run = Text::letters(line, most);
      packed += run.value * inverse_powers[taken];
      taken += run.letters;
      line.advance(run.bytes);
      if (run.letters == most) break;
      if (run.bytes < Text::window) {
        // Mostly what follows a run of letters ends the key.
        if (Text::ends_key(line[0])) break;
        run_may_start = false;
      }
      continue;
    }
    run_may_start = true;
    const detail::Utf8Char ch = Text::one(line);
    const unsigned char s = symbols[ch.byte];
    if (s < radix) {
      ++taken;
      packed += s * powers[key_chunk_size - taken];
      line.advance(ch.size);
    } else if (s == symbol_skip || s == symbol_hyphen) {
      // All of them at once: a run of letters looked for after each would cost more than it.
      if (pass_spaces_and_hyphens(line)) {
        line.advance(1);
        ++taken;
        packed += powers[key_chunk_size - taken];  // symbol 1
        break;
      }
      if (line.exhausted() || Text::ends_key(line[0])) break;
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

unsigned KeyReader::next_three() {
  if (encoding_ == Encoding::utf8) return next_three_utf8();
  // Most keys begin with three plain letters.
  if (end_ - p_ >= 3) {
    const unsigned a = letter_symbols[p_[0]];
    const unsigned b = letter_symbols[p_[1]];
    const unsigned c = letter_symbols[p_[2]];
    if ((a | b | c) < no_letter) {
      p_ += 3;
      return (a * radix + b) * radix + c;
    }
  }
  return next_three_walked();
}

unsigned KeyReader::next_three_utf8() {
  // Most keys begin with three plain two-byte letters, the third with no combining mark after
  // it (one after the others makes them no letter here): their six bytes checked at once in
  // a word, the first in the low byte.
  if (end_ - p_ >= 8) {
    const std::uint64_t word = letter_runs::load8(p_);
    constexpr std::uint64_t lead_and_next = 0xC0FE'C0FE'C0FE;  // D0 or D1, 80 to BF
    constexpr std::uint64_t two_byte = 0x80D0'80D0'80D0;
    const auto at = [&](int i) {  // the i-th character's place after U+0400
      return cyrillic_symbols[(word >> (16 * i) & 1) << 6 | (word >> (16 * i + 8) & 0x3F)];
    };
    if ((word & lead_and_next) == two_byte && !detail::may_start_mark(word >> 48 & 0xFF)) {
      const unsigned a = at(0);
      const unsigned b = at(1);
      const unsigned c = at(2);
      if ((a | b | c) < no_letter) {
        p_ += 6;
        return (a * radix + b) * radix + c;
      }
    }
  }
  return next_three_walked();
}

unsigned KeyReader::next_three_walked() {
  {
    Cursor line{p_, *this};
    unsigned three = 0;
    const bool ends = ends_in_spaces_and_hyphens(line, encoding_, three);
    p_ = line.p;
    if (ends) return three;
  }
  const unsigned first = key_symbol(next());
  const unsigned second = key_symbol(next());
  return (first * radix + second) * radix + key_symbol(next());
}

std::uint64_t KeyReader::take_chunk() {
  Cursor line{p_, *this};
  const std::uint64_t chunk =
      encoding_ == Encoding::utf8 ? read_chunk<Utf8Text>(line) : read_chunk<Cp1251Text>(line);
  p_ = line.p;
  return chunk;
}

std::uint64_t KeyReader::next_chunk() {
  const std::uint64_t chunk = take_chunk();
  // A full chunk: the key goes on if anything but its end follows.
  if ((chunk & 1) == 0) return chunk;
  KeyReader peek = *this;
  return peek.next() != key_end ? chunk : chunk & ~std::uint64_t{1};
}

void KeyReader::next_two_chunks(std::uint64_t& high, std::uint64_t& low) {
  high = take_chunk();
  low = 0;
  if ((high & 1) == 0) return;
  // The second chunk says whether the key goes on after the first: it holds a symbol.
  low = next_chunk();
  if (low == 0) high &= ~std::uint64_t{1};
}

}  // namespace a_sort
