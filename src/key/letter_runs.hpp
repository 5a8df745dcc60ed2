// Runs of plain letters read many at a time, the key walk's fast path: how many of the bytes
// at a place are, from the first on, Russian letters, and their symbols as one number. With
// SSE2 (every x86-64) sixteen bytes at a time; elsewhere eight, by the same arithmetic in a
// 64-bit word. That arithmetic is held against the letter table (key_bytes.hpp) for every
// byte below, so that a table it no longer fits fails to compile. Internal: the sort's key
// walk uses `letter_runs::cp1251` and `::utf8`; the tests hold each way, `portable` and
// `sse2`, against the model's keys.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "key/key_walk.hpp"
#include "platform/simd.hpp"

namespace a_sort::letter_runs {

// Chunks are base-35 numbers of key_chunk_size digits.
inline constexpr std::uint64_t radix = key_symbols;

inline constexpr std::array<std::uint64_t, key_chunk_size + 1> powers = [] {
  std::array<std::uint64_t, key_chunk_size + 1> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * radix;
  return p;
}();

// A run of letters: how many, how many bytes they take, and their symbols (see key_symbol)
// as the first `letters` digits of a chunk, the digits after them 0.
struct Run {
  std::size_t letters;
  std::size_t bytes;
  std::uint64_t value;
};

// Eight bytes as one word, the first in the low byte.
inline std::uint64_t load8(const unsigned char* p) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, sizeof word);
  } else {
    for (int i = 7; i >= 0; --i) word = word << 8 | p[i];
  }
  return word;
}

constexpr std::uint64_t every_byte(unsigned char b) { return 0x0101010101010101u * b; }

// What both ways compute of a byte, lane by lane: the letters of the block 0xC0 to 0xFF (the
// two top bits set), and Ё (0xA8, 0xB8: either with bit 0x10 set is 0xB8), whose symbol
// follows Е's; a letter's symbol is its place in the block (its low five bits), one more past
// Е (place 5) for Ё, plus the symbols below the letters (key_end and key_final_hyphen).
inline constexpr unsigned char letter_block = 0xC0;
inline constexpr unsigned char block_place = 0x1F;
inline constexpr unsigned char last_before_yo = 5;
inline constexpr unsigned char symbols_below_letters = 2;
inline constexpr unsigned char yo_with_0x10 = 0xB8;
inline constexpr unsigned char yo_bit = 0x10;

constexpr bool in_block(unsigned char byte) { return (byte & letter_block) == letter_block; }
constexpr bool is_yo(unsigned char byte) { return (byte | yo_bit) == yo_with_0x10; }
constexpr unsigned run_symbol(unsigned char byte) {
  if (is_yo(byte)) return key_symbol(key_first_letter) + last_before_yo + 1;
  const unsigned place = byte & block_place;
  return place + (place > last_before_yo ? 1 : 0) + symbols_below_letters;
}

// In UTF-8 a letter of the runs is D0 or D1 and a continuation byte; its Windows-1251 byte is
// the continuation byte plus this, and as much again after D1.
inline constexpr unsigned char utf8_to_block = 0x30;
inline constexpr unsigned char utf8_second_lead = 0x40;
constexpr unsigned char utf8_run_byte(unsigned char lead, unsigned char next) {
  return static_cast<unsigned char>(next + utf8_to_block + (lead & 1 ? utf8_second_lead : 0));
}
// The portable way takes the place after U+0400 this far on, to 0x80 and up, 0x40 short of
// the block.
inline constexpr unsigned char utf8_place_to_half_block = 0x70;
constexpr unsigned portable_utf8_place(unsigned char lead, unsigned char next) {
  return ((lead & 1u) << 6 | (next & 0x3Fu)) + utf8_place_to_half_block;
}
// The second byte of Ё after D0 and of ё after D1.
inline constexpr unsigned char utf8_yo_next[2] = {0x81, 0x91};

// Every byte the runs take for a letter is one in the table, with the symbol it has there; in
// UTF-8 every two-byte character they take is the letter detail::cyrillic_letter reads.
constexpr bool runs_fit_the_table() {
  for (unsigned b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const unsigned char kind = detail::kinds[byte];
    if ((in_block(byte) || is_yo(byte)) &&
        (kind < key_first_letter || key_symbol(kind) != run_symbol(byte))) {
      return false;
    }
    if (kind >= key_first_letter && !in_block(byte) && !is_yo(byte)) return false;
  }
  for (unsigned lead = 0xD0; lead <= 0xD1; ++lead) {
    for (unsigned next = 0x80; next < 0xC0; ++next) {
      const auto l = static_cast<unsigned char>(lead);
      const auto n = static_cast<unsigned char>(next);
      const unsigned char letter = detail::cyrillic_letter(l, n);
      const unsigned char run = utf8_run_byte(l, n);
      const bool yo = (lead == 0xD0 && next == 0x81) || (lead == 0xD1 && next == 0x91);
      if (in_block(run) && letter != run) return false;
      if (yo != (letter != 0 && is_yo(letter))) return false;
      if (letter != 0 && !yo && !in_block(run)) return false;
      if (yo != (n == utf8_yo_next[lead & 1])) return false;
      const unsigned place = portable_utf8_place(l, n);
      if ((place & 0xC0) == 0x80 && letter != place + 0x40) return false;
    }
  }
  return true;
}
static_assert(runs_fit_the_table());

// The portable way: eight bytes in a word, letters 0xC0 to 0xFF (А to я) and, in UTF-8, D0 90
// to D1 8F; Ё goes the slow way.
namespace portable {

// The bytes a run may read.
inline constexpr std::size_t cp1251_window = 8;
inline constexpr std::size_t utf8_window = 8;

// The first `run` of `digits` (symbols one a byte, the first in the low one) as a base-35
// number of `run` digits. Pairs, then fours, then the eight are joined with one
// multiplication each.
inline std::uint64_t join8(std::uint64_t digits, std::size_t run) {
  // Leading zero digits in front of the run's, so the number is the run's alone.
  if (run < 8) digits <<= 8 * (8 - run);
  const std::uint64_t pairs =
      (digits & 0x00FF00FF00FF00FFu) * radix + ((digits >> 8) & 0x00FF00FF00FF00FFu);
  const std::uint64_t fours =
      (pairs & 0x0000FFFF0000FFFFu) * (radix * radix) + ((pairs >> 16) & 0x0000FFFF0000FFFFu);
  return (fours & 0xFFFFFFFFu) * (radix * radix * radix * radix) + (fours >> 32);
}

// The letters that start the eight bytes at `p`, at most `most` (1 to key_chunk_size).
inline Run cp1251(const unsigned char* p, std::size_t most) {
  const std::uint64_t word = load8(p);
  static_assert(letter_block == 0xC0);  // both top bits
  const std::uint64_t not_letter = ~(word & (word << 1)) & every_byte(0x80);
  std::size_t run =
      not_letter == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(not_letter)) / 8;
  if (run > most) run = most;
  if (run == 0) return {0, 0, 0};
  // The letter's place in the code page block, plus one from Ж on for Ё, plus two for key_end
  // and the final hyphen below the letters.
  const std::uint64_t place = word & every_byte(block_place);
  const std::uint64_t after_yo =
      ((place + every_byte(0x80 - (last_before_yo + 1))) & every_byte(0x80)) >> 7;
  const std::uint64_t digits = place + after_yo + every_byte(symbols_below_letters);
  return {run, run, join8(digits, run) * powers[key_chunk_size - run]};
}

inline Run utf8(const unsigned char* p, std::size_t most) {
  constexpr std::uint64_t lanes = 0x0001000100010001u;
  const std::uint64_t word = load8(p);
  const std::uint64_t lead = word & (lanes * 0xFF);
  const std::uint64_t next = (word >> 8) & (lanes * 0xFF);
  // The place after U+0400 (А is 0x10, я 0x4F), moved so that the letters are 0x80 to 0xBF.
  const std::uint64_t place =
      ((lead & lanes) << 6 | (next & (lanes * 0x3F))) + lanes * utf8_place_to_half_block;
  const std::uint64_t bad = ((lead & (lanes * 0xFE)) ^ (lanes * 0xD0)) |
                            ((next & (lanes * 0xC0)) ^ (lanes * 0x80)) |
                            ((place & (lanes * 0xC0)) ^ (lanes * 0x80));
  const std::uint64_t not_letter = (bad + lanes * 0xFF) & (lanes << 8);
  std::size_t run =
      not_letter == 0 ? 4 : static_cast<std::size_t>(std::countr_zero(not_letter)) / 16;
  if (run > most) run = most;
  if (run == 0) return {0, 0, 0};
  const std::uint64_t index = place & (lanes * block_place);
  const std::uint64_t after_yo =
      ((index + lanes * (0x80 - (last_before_yo + 1))) & (lanes * 0x80)) >> 7;
  // The four digits, one in each byte pair's low byte, joined as eight with zeros between.
  std::uint64_t digits = index + after_yo + lanes * symbols_below_letters;
  digits = (digits & 0xFFFF) | (digits >> 8 & 0xFF00) | (digits >> 16 & 0xFF0000) |
           (digits >> 24 & 0xFF000000);
  return {run, 2 * run, join8(digits, run) * powers[key_chunk_size - run]};
}

}  // namespace portable

#if A_SORT_SSE2
// A vector of sixteen bytes, or in UTF-8 two of them; Ё, in either encoding, is a letter of
// the run too.
namespace sse2 {

inline constexpr std::size_t cp1251_window = 16;
inline constexpr std::size_t utf8_window = 32;

// The first key_chunk_size bytes of `digits` as a chunk's digits.
inline std::uint64_t join(__m128i digits) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i by_pair = _mm_set1_epi32(1 << 16 | static_cast<int>(radix));
  const __m128i by_four = _mm_set1_epi32(1 << 16 | static_cast<int>(radix * radix));
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(digits, zero), by_pair),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(digits, zero), by_pair));
  // Four digits in each 32-bit lane, the first four in the low one.
  const __m128i fours = _mm_madd_epi16(pairs, by_four);
  const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(fours));
  const auto third = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(fours, 8)));
  return (low & 0xFFFFFFFFu) * powers[8] + (low >> 32) * powers[4] + third;
}

// The digits of letters in their bytes: the place in the code page block from `place` (five
// bits), plus one from Ж on, plus two; Ё, where `yo` is set, in its place after Е.
inline __m128i digits_of(__m128i place, __m128i yo) {
  constexpr unsigned yo_symbol = run_symbol(yo_with_0x10);
  // after_yo is -1 where set.
  const __m128i after_yo = _mm_cmpgt_epi8(place, _mm_set1_epi8(last_before_yo));
  const __m128i digits =
      _mm_sub_epi8(_mm_add_epi8(place, _mm_set1_epi8(symbols_below_letters)), after_yo);
  return _mm_or_si128(_mm_andnot_si128(yo, digits),
                      _mm_and_si128(yo, _mm_set1_epi8(static_cast<char>(yo_symbol))));
}

// Sixteen bytes that are 0xFF from `n` bytes on, n from 0 to 16.
alignas(16) inline constexpr unsigned char past[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// How many of the lanes that `letters` has a bit for are set, from the first on, at most `most`.
inline std::size_t leading(unsigned letters, std::size_t most) {
  const auto run = static_cast<std::size_t>(std::countr_zero(~letters));
  return run < most ? run : most;
}

// The run at the start of `bytes`, Windows-1251 letters as far as `letters` (all ones in a
// byte) is set, Ё where `yo` is, `size` line bytes to a letter.
inline Run run_of(__m128i bytes, __m128i letters, __m128i yo, std::size_t most, std::size_t size) {
  const std::size_t run = leading(static_cast<unsigned>(_mm_movemask_epi8(letters)), most);
  if (run == 0) return {0, 0, 0};
  const __m128i digits = digits_of(_mm_and_si128(bytes, _mm_set1_epi8(block_place)), yo);
  const __m128i past_run = _mm_loadu_si128(reinterpret_cast<const __m128i*>(past + 16 - run));
  return {run, size * run, join(_mm_andnot_si128(past_run, digits))};
}

// 0xC0 and up, compared as signed bytes once 0x80 is moved to 0.
inline __m128i in_letter_block(__m128i bytes) {
  return _mm_cmpgt_epi8(_mm_xor_si128(bytes, _mm_set1_epi8(-0x80)),
                        _mm_set1_epi8(letter_block - 0x80 - 1));
}

inline Run cp1251(const unsigned char* p, std::size_t most) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Ё is 0xA8 or 0xB8.
  const __m128i yo = _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(yo_bit)),
                                    _mm_set1_epi8(static_cast<char>(yo_with_0x10)));
  return run_of(bytes, _mm_or_si128(in_letter_block(bytes), yo), yo, most, 1);
}

// Sixteen two-byte characters decoded at once into the Windows-1251 bytes of their letters.
inline Run utf8(const unsigned char* p, std::size_t most) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  // Each character's first and second byte, one to a byte.
  const __m128i lower_byte = _mm_set1_epi16(0xFF);
  const __m128i lead =
      _mm_packus_epi16(_mm_and_si128(low, lower_byte), _mm_and_si128(high, lower_byte));
  const __m128i next = _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
  const __m128i d0 = _mm_cmpeq_epi8(lead, _mm_set1_epi8(-0x30));
  const __m128i d1 = _mm_cmpeq_epi8(lead, _mm_set1_epi8(-0x2F));
  const __m128i continued =
      _mm_cmpeq_epi8(_mm_and_si128(next, _mm_set1_epi8(-0x40)), _mm_set1_epi8(-0x80));
  // D0 90 to D0 BF are А to п, 0xC0 to 0xEF; D1 80 to D1 8F are р to я, 0xF0 to 0xFF.
  const __m128i bytes =
      _mm_add_epi8(next, _mm_add_epi8(_mm_set1_epi8(utf8_to_block),
                                      _mm_and_si128(d1, _mm_set1_epi8(utf8_second_lead))));
  const __m128i yo = _mm_or_si128(
      _mm_and_si128(d0, _mm_cmpeq_epi8(next, _mm_set1_epi8(static_cast<char>(utf8_yo_next[0])))),
      _mm_and_si128(d1, _mm_cmpeq_epi8(next, _mm_set1_epi8(static_cast<char>(utf8_yo_next[1])))));
  const __m128i letters = _mm_or_si128(
      _mm_and_si128(_mm_and_si128(_mm_or_si128(d0, d1), continued), in_letter_block(bytes)), yo);
  return run_of(bytes, letters, yo, most, 2);
}

}  // namespace sse2

using namespace sse2;
#else
using namespace portable;
#endif
static_assert(cp1251_window <= key_walk_reach && utf8_window <= key_walk_reach);

}  // namespace a_sort::letter_runs
