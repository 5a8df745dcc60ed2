// The encoding each line is read in: mostly the input's, but a line pasted from a file in
// the other encoding is read as written. Found where a line's end is looked for anyway, so
// that the check costs little more than that search.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "facts/encoding.hpp"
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

// Whether a line is UTF-8 of ASCII and Russian letters alone, one letter at least, fed one
// byte at a time: А to я, Ё and ё (D0 81, D0 90 to D1 8F, D1 91), and Е, е, И, и followed by
// the combining mark that makes Ё, ё, Й, й (CC 88 after Е, CC 86 after И), as the key reads
// them. A Windows-1251 line almost never is: its small letters (E0 to FF) are no such bytes.
class RussianUtf8 {
 public:
  // Takes the line's next byte; false once the bytes so far cannot begin such a line (and
  // from then on what it says counts no more).
  bool step(unsigned char byte);

  // Whether the bytes so far are such a line, if it ends here.
  bool whole() const { return letter_ && state_ <= after_i; }

  // Whether such a line may have `byte` as its first byte above 0x7F: the lead of a letter.
  static constexpr bool may_start(unsigned char byte) { return (byte & 0xFE) == 0xD0; }

 private:
  enum State : unsigned char {
    between,        // a character may start here
    after_e,        // likewise, right after Е or е
    after_i,        // likewise, right after И or и
    after_d0,       // the second byte of a letter from D0 is due
    after_d1,       // likewise from D1
    diaeresis_due,  // the second byte of U+0308 (CC 88) is due
    breve_due,      // the second byte of U+0306 (CC 86) is due
  };
  State state_ = between;
  bool letter_ = false;
};

// The encoding one line of an input decided as `input` is read in, from the line's bytes
// read once, in one piece or in several: the input's, but
//  - in a UTF-8 input, Windows-1251 for a line that is not well-formed UTF-8 (a character
//    cut off by its LF or by the end of the input is not);
//  - in a Windows-1251 input, UTF-8 for a line that RussianUtf8 takes whole.
// Both are lines pasted from a file in the other encoding. The one rule for every walk.
class LineEncoding {
 public:
  explicit LineEncoding(Encoding input) : input_(input) {}

  // Reads the line's bytes from `from` on, up to `end` at most; returns where it stopped:
  // right after the line's LF, at `end`, or where the line's encoding became settled. Where
  // the line ends at `end` (the end of the input) that is all it takes.
  const char* read(const char* from, const char* end);

  // The encoding of a line of a UTF-8 input, from whether it is well-formed UTF-8.
  static constexpr Encoding in_utf8_input(bool well_formed) {
    return well_formed ? Encoding::utf8 : Encoding::windows_1251;
  }

  // Whether the line's encoding is known, whatever its bytes after where read stopped.
  bool settled() const { return ended_ || settled_; }

  // The line's encoding, once read has stopped at its LF, at the end of the input or where
  // it became settled.
  Encoding encoding() const {
    if (input_ == Encoding::utf8) return in_utf8_input(!ill_formed_ && !utf8_.pending());
    return !settled_ && russian_.whole() ? Encoding::utf8 : Encoding::windows_1251;
  }

 private:
  Encoding input_;
  bool ended_ = false;       // its LF has been read
  bool settled_ = false;     // its bytes so far settle its encoding
  bool ill_formed_ = false;  // in a UTF-8 input: an ill-formed sequence was found
  Utf8Steps utf8_;           // in a UTF-8 input
  RussianUtf8 russian_;      // in a Windows-1251 input
};

// A line and the encoding it is read in.
struct OwnLine {
  // Where the next line starts; null where the line's LF was not looked for: the first LF
  // from where the walk of its key stopped (see own_line) ends it.
  const char* next;
  Encoding encoding;
};

// Whether a line of a Windows-1251 input that begins with `byte` is read in Windows-1251 as
// that byte tells: one above 0x7F that starts no letter RussianUtf8 takes. Most lines begin
// with a letter, and most are told so.
inline constexpr std::array<bool, 256> windows_1251_by_first_byte = [] {
  std::array<bool, 256> told{};
  for (unsigned byte = 0x80; byte < 256; ++byte) {
    told[byte] = !RussianUtf8::may_start(static_cast<unsigned char>(byte));
  }
  return told;
}();

namespace detail {
// own_line for a Windows-1251 input past its first byte above 0x7F, `high`.
OwnLine own_windows_1251_line(const char* line, const char* high, const char* end);
}  // namespace detail

// The encoding of the line at `line` in an input decided as `input` whose bytes end at `end`,
// after it (see LineEncoding), and where the next line starts. A walk of its key in the input's
// encoding stopped at `walked`: the UTF-8 walk reads only well-formed characters, so the check
// goes on from there; the Windows-1251 walk tells nothing, and the check starts afresh.
inline OwnLine own_line(const char* line, const char* walked, const char* end, Encoding input) {
  if (input == Encoding::utf8) {
    bool well_formed = true;
    const char* const next = utf8_line_after(walked, end, well_formed);
    return {next, LineEncoding::in_utf8_input(well_formed)};
  }
  if (windows_1251_by_first_byte[static_cast<unsigned char>(*line)]) {
    return {nullptr, Encoding::windows_1251};
  }
  for (const char* at = line; at != end; ++at) {
    const auto byte = static_cast<unsigned char>(*at);
    if (byte >= 0x80) {
      if (!RussianUtf8::may_start(byte)) return {nullptr, Encoding::windows_1251};
      return detail::own_windows_1251_line(line, at, end);
    }
    if (byte == '\n') return {at + 1, Encoding::windows_1251};
  }
  return {end, Encoding::windows_1251};
}

}  // namespace a_sort
