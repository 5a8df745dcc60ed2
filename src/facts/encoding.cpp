#include "facts/encoding.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace a_sort {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080u;

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed character at `p` (of the `left` bytes there), or 0 when it
// is ill-formed. A character cut short by the end of the bytes counts as well-formed.
std::size_t well_formed(const unsigned char* p, std::size_t left) {
  const unsigned char c = p[0];
  std::size_t length = 0;
  // The second byte's range, narrower after some lead bytes (no overlong forms, no
  // surrogates, nothing above U+10FFFF).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left >= 2 && (p[1] < low || p[1] > high)) return 0;
  for (std::size_t i = 2; i < length && i < left; ++i) {
    if (!continuation(p[i])) return 0;
  }
  return length;
}

}  // namespace

Encoding detect_encoding(std::string_view input) {
  if (!byte_order_mark(input).empty()) return Encoding::utf8;
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const unsigned char* end = p + input.size();
  // ASCII is skipped eight bytes at a time; it decides nothing.
  while (end - p >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    if (word & high_bits) break;
    p += 8;
  }
  while (p != end && *p < 0x80) ++p;
  if (p == end) return Encoding::windows_1251;
  const unsigned char* const stop =
      static_cast<std::size_t>(end - p) > encoding_window ? p + encoding_window : end;
  while (p < stop) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::size_t length = well_formed(p, static_cast<std::size_t>(end - p));
    if (length == 0) return Encoding::windows_1251;
    p += std::min(length, static_cast<std::size_t>(end - p));
  }
  return Encoding::utf8;
}

}  // namespace a_sort
