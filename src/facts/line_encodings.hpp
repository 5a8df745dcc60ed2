// Which lines of a UTF-8 input are ordered as Windows-1251 text: those that are not
// well-formed UTF-8, such as lines pasted from a Windows-1251 file. Found where a line's end
// is looked for anyway, so that the check costs little more than that search.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "facts/line_feeds.hpp"
#include "platform/simd.hpp"

namespace a_sort {

namespace detail {

// utf8_line_after past what its fast way takes: decodes from `from`, where a character
// starts, until the line ends (then `ended` is set and the next line's start returned) or
// until a character starts at or past `past` (returned).
const char* decode_utf8_line(const char* from, const char* past, const char* end, bool& well_formed,
                             bool& ended);

#if A_SORT_SSE2
// Of the sixteen bytes at `p`, as bits, the first in the low one: the LFs, the bytes above
// 0x7F, the lead bytes of two-byte characters (C2 to DF) and the continuation bytes (80 to
// BF).
struct Utf8Bytes16 {
  unsigned ends;
  unsigned high;
  unsigned lead;
  unsigned continuation;

  explicit Utf8Bytes16(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    ends = line_feed_bits(p);
    high = static_cast<unsigned>(_mm_movemask_epi8(v));
    // As signed bytes: C2 to DF moved to the bottom; the continuation bytes lie below C0.
    lead = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(
        _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0xBE))), _mm_set1_epi8(-98))));
    continuation = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0)))));
  }
};
#endif

}  // namespace detail

// Where the line that holds `from` ends in the bytes up to `end`: right after its LF, or at
// `end`. `well_formed` tells whether the bytes from `from` to that LF are well-formed UTF-8
// (a character cut off by the LF or by `end` is not); `from` is where a character starts.
inline const char* utf8_line_after(const char* from, const char* end, bool& well_formed) {
  bool ended = false;
#if A_SORT_SSE2
  // Thirty-two bytes at a time: the LF, and whether they hold ASCII and two-byte characters
  // only, as Russian text mostly does: each continuation byte right after a lead byte, and
  // no other byte above 0x7F. The decoder takes each other character.
  std::uint32_t carry = 0;  // 1 when the byte before `from` is a lead byte
  while (end - from >= 32) {
    const detail::Utf8Bytes16 a(from);
    const detail::Utf8Bytes16 b(from + 16);
    const std::uint32_t ends = a.ends | b.ends << 16;
    const std::uint32_t lead = a.lead | b.lead << 16;
    const std::uint32_t continuation = a.continuation | b.continuation << 16;
    const std::uint32_t other = (a.high | b.high << 16) ^ lead ^ continuation;
    // The bytes up to the LF, the LF too: a lead byte right before it is cut off.
    const std::uint32_t line = ends ^ (ends - 1);
    const std::uint32_t broken = continuation ^ (lead << 1 | carry);
    if (((broken | other) & line) == 0) {
      if (ends) {
        well_formed = true;
        return from + std::countr_zero(ends) + 1;
      }
      carry = lead >> 31;
      from += 32;
      continue;
    }
    // Up to the first other byte, which is no continuation byte: is it where a character
    // starts, and all before it well-formed?
    const std::uint32_t before = other & line ? (other & line) ^ ((other & line) - 1) : line;
    if (broken & before) {
      well_formed = false;
      return ends ? from + std::countr_zero(ends) + 1 : line_after(from + 32, end);
    }
    const char* const odd = from + std::countr_zero(other & line);
    from = detail::decode_utf8_line(odd, odd + 1, end, well_formed, ended);
    if (ended) return from;
    carry = 0;
  }
  from -= carry;
#endif
  return detail::decode_utf8_line(from, end, end, well_formed, ended);
}

// Whether `bytes` are well-formed UTF-8; a character cut off by their end is not.
bool well_formed_utf8(std::string_view bytes);

}  // namespace a_sort
