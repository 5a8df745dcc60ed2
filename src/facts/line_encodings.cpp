#include "facts/line_encodings.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "facts/encoding.hpp"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define A_SORT_SSE2 1
#endif

namespace a_sort {
namespace {

const char* line_after(const char* from, const char* end) {
  const auto* lf =
      static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
  return lf ? lf + 1 : end;
}

// The whole decoder, a byte at a time, from a character's start to the LF or `end`.
const char* decode_line(const char* from, const char* end, bool& well_formed) {
  Utf8Steps steps;
  for (; from != end; ++from) {
    const Utf8Steps::Step step = steps.step(static_cast<unsigned char>(*from));
    if (step == Utf8Steps::ill_formed || step == Utf8Steps::ill_formed_twice) {
      well_formed = false;
      return line_after(from, end);
    }
    if (*from == '\n') {
      well_formed = true;
      return from + 1;
    }
  }
  well_formed = !steps.pending();
  return end;
}

}  // namespace

#if A_SORT_SSE2
// Sixteen bytes at a time: the LF, and whether they hold ASCII and two-byte characters only,
// as Russian text mostly does (each continuation byte right after a lead byte C2 to DF, and
// no other byte above 0x7F). Where they hold anything else, the decoder takes the line over.
const char* utf8_line_after(const char* from, const char* end, bool& well_formed) {
  const char* const start = from;
  unsigned carry = 0;  // 1 when the byte before `from` is a lead byte
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i lead_base = _mm_set1_epi8(static_cast<char>(0xC2));
  const __m128i lead_span = _mm_set1_epi8(0xDF - 0xC2);
  const __m128i continuation_top = _mm_set1_epi8(static_cast<char>(0xC0));
  while (end - from >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    const __m128i from_base = _mm_sub_epi8(v, lead_base);
    const auto lead = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(from_base, lead_span), from_base)));
    // Signed, 0x80 to 0xBF are the bytes below 0xC0.
    const auto continuation =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, continuation_top)));
    const unsigned bad =
        (continuation ^ ((lead << 1 | carry) & 0xFFFF)) | (high & ~(lead | continuation));
    // The bytes up to the LF, the LF too: a lead byte right before it is cut off.
    const unsigned line = ends ? (ends & (0u - ends)) * 2 - 1 : 0xFFFF;
    if (bad & line) {
      // A character of three or four bytes needs the decoder; a break in the two-byte
      // structure, all there was before, is ill-formed.
      if (high & ~(lead | continuation) & line) return decode_line(start, end, well_formed);
      well_formed = false;
      if (ends) return from + std::countr_zero(ends) + 1;
      return line_after(from + 16, end);
    }
    if (ends) {
      well_formed = true;
      return from + std::countr_zero(ends) + 1;
    }
    carry = lead >> 15;
    from += 16;
  }
  return decode_line(from - carry, end, well_formed);
}
#else
const char* utf8_line_after(const char* from, const char* end, bool& well_formed) {
  return decode_line(from, end, well_formed);
}
#endif

bool well_formed_utf8(std::string_view bytes) {
  bool well_formed = true;
  const char* const end = bytes.data() + bytes.size();
  for (const char* line = bytes.data(); line != end && well_formed;) {
    line = utf8_line_after(line, end, well_formed);
  }
  return well_formed;
}

}  // namespace a_sort
