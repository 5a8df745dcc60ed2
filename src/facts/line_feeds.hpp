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
  const __m128i lfs = _mm_set1_epi8('\n');
  const auto lf_bits = [&](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lfs)));
  };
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
