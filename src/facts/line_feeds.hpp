// Where the line feeds lie in a run of bytes: the one search for them, whatever reads lines.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/simd.hpp"

namespace a_sort {

#if A_SORT_SSE2
// Of the sixteen bytes at `at`, as bits, the first in the low one: the LFs.
inline unsigned line_feed_bits(const char* at) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
}
#endif

// The first LF in [from, end), or null. A line's LF is mostly a few bytes on: look sixteen
// (or eight) bytes at a time before calling on the library.
inline const char* find_line_feed(const char* from, const char* end) {
#if A_SORT_SSE2
  for (int step = 0; step < 4 && end - from >= 16; ++step, from += 16) {
    if (const unsigned ends = line_feed_bits(from); ends != 0) {
      return from + std::countr_zero(ends);
    }
  }
#endif
  constexpr std::uint64_t ones = 0x0101010101010101u;
  for (int step = 0; step < 4 && end - from >= 8; ++step, from += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, from, 8);
    word ^= ones * '\n';
    // The top bit of each byte that is 0 in `word`, and of no other.
    const std::uint64_t zero = ~(((word & ~(ones << 7)) + ~(ones << 7)) | word) & (ones << 7);
    if (zero != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(zero)
                                                                 : std::countl_zero(zero);
      return from + bit / 8;
    }
  }
  if (from == end) return nullptr;
  return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
}

// Where the line that holds `from` ends in [from, end): right after its LF, or at `end`.
inline const char* line_after(const char* from, const char* end) {
  if (from == end) return end;
  const char* const lf = find_line_feed(from, end);
  return lf ? lf + 1 : end;
}

// The last LF in [from, end), or null.
inline const char* find_last_line_feed(const char* from, const char* end) {
  const std::size_t at = std::string_view(from, static_cast<std::size_t>(end - from)).rfind('\n');
  return at == std::string_view::npos ? nullptr : from + at;
}

// The LFs in `bytes`: a whole input's, so sixteen bytes at a time where SSE2 is there.
inline std::size_t count_line_ends(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  std::size_t count = 0;
#if A_SORT_SSE2
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    // Each byte lane counts up to 255 before the lanes are added up.
    __m128i lanes = _mm_setzero_si128();
    for (int i = 0; i < 255 && end - p >= 16; ++i, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, lf));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  return count + static_cast<std::size_t>(std::count(p, end, '\n'));
}

// Calls each(line, next) for the lines of [line, end) in order, `next` right after the
// line's LF or `end`, where `line` starts a line. A pass over a whole input that needs where
// every line lies: the LFs are found as bits sixty-four bytes at a time where SSE2 is there.
template <class Each>
void each_line(const char* line, const char* end, Each&& each) {
  const char* p = line;
#if A_SORT_SSE2
  const auto lf_bits = [](const char* at) { return std::uint64_t{line_feed_bits(at)}; };
  for (; end - p >= 64; p += 64) {
    std::uint64_t ends =
        lf_bits(p) | lf_bits(p + 16) << 16 | lf_bits(p + 32) << 32 | lf_bits(p + 48) << 48;
    for (; ends != 0; ends &= ends - 1) {
      const char* const next = p + std::countr_zero(ends) + 1;
      each(line, next);
      line = next;
    }
  }
#endif
  // Every LF before p is taken, so the line goes on at least to p.
  while (line != end) {
    const auto* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* const next = lf ? lf + 1 : end;
    each(line, next);
    line = p = next;
  }
}

}  // namespace a_sort
