#include "facts/line_encodings.hpp"

#include <algorithm>
#include <cstring>

#include "facts/encoding.hpp"

namespace a_sort {
namespace {

// A byte that starts a two-byte character (C2 to DF).
unsigned char two_byte_lead(unsigned char b) {
  return static_cast<unsigned char>(static_cast<unsigned char>(b - 0xC2) < 0x1E);
}

// 1 when `b` may not follow `a` in text of ASCII and two-byte characters only: a continuation
// byte must follow a lead byte and nothing else may, and every other byte is ASCII.
unsigned char breaks(unsigned char a, unsigned char b) {
  const auto continuation = static_cast<unsigned char>((b & 0xC0) == 0x80);
  const auto high = static_cast<unsigned char>(b >> 7);
  return static_cast<unsigned char>((two_byte_lead(a) ^ continuation) |
                                    (high & ~(continuation | two_byte_lead(b)) & 1));
}

// Whether the `n` bytes at `p` hold ASCII and two-byte characters only, as Russian UTF-8 text
// mostly does, `before[i]` being the byte before p[i]; the last may go on past them. Without
// branches, so that the compiler takes many bytes at a time: it costs less than a byte's
// decoding.
bool plain(const unsigned char* before, const unsigned char* p, std::size_t n) {
  unsigned char bad = 0;
  for (std::size_t i = 0; i < n; ++i) bad |= breaks(before[i], p[i]);
  return bad == 0;
}

// The same for the block of `n` bytes at `at` of `input`; a whole block is taken at once.
constexpr std::size_t block = 64;
bool plain_block(const unsigned char* input, std::size_t at, std::size_t n) {
  if (at == 0) {
    // Before the first byte, as before any line: a line end.
    unsigned char before[block];
    before[0] = '\n';
    std::memcpy(before + 1, input, n - 1);
    return plain(before, input, n);
  }
  if (n == block) return plain(input + at - 1, input + at, block);
  return plain(input + at - 1, input + at, n);
}

// The whole decoder, for what plain does not take.
bool decodes(const unsigned char* p, std::size_t n) {
  Utf8Steps steps;
  for (std::size_t i = 0; i < n; ++i) {
    const Utf8Steps::Step step = steps.step(p[i]);
    if (step == Utf8Steps::ill_formed || step == Utf8Steps::ill_formed_twice) return false;
  }
  return !steps.pending();
}

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

bool well_formed_utf8(std::string_view bytes) {
  const unsigned char* const p = bytes_of(bytes);
  const std::size_t n = bytes.size();
  if (n == 0) return true;
  bool ok = true;
  for (std::size_t at = 0; at < n && ok; at += block)
    ok = plain_block(p, at, std::min(block, n - at));
  if (ok && !two_byte_lead(p[n - 1])) return true;
  return decodes(p, n);
}

std::vector<std::size_t> ill_formed_lines(std::string_view input) {
  // Blocks of bytes are checked the plain way; the lines around a block that fails it are
  // decoded whole, one by one.
  const unsigned char* const p = bytes_of(input);
  const std::size_t n = input.size();
  std::vector<std::size_t> ill;
  std::size_t decoded = 0;  // the lines before this were decoded
  for (std::size_t at = 0; at < n;) {
    const std::size_t size = std::min(block, n - at);
    if (plain_block(p, at, size)) {
      at += size;
      continue;
    }
    // From the line that holds the byte before the block, unless that ends it.
    std::size_t line = at;
    if (at > 0 && p[at - 1] != '\n') {
      line = at - 1;
      while (line > decoded && p[line - 1] != '\n') --line;
    }
    while (line < at + size) {
      const auto* lf = static_cast<const unsigned char*>(std::memchr(p + line, '\n', n - line));
      const std::size_t next = lf ? static_cast<std::size_t>(lf - p) + 1 : n;
      if (!decodes(p + line, next - line)) ill.push_back(line);
      line = next;
    }
    at = decoded = line;
  }
  // A lead byte that ends the input has nothing after it that plain would see.
  if (n > 0 && decoded < n && two_byte_lead(p[n - 1])) {
    std::size_t line = n - 1;
    while (line > decoded && p[line - 1] != '\n') --line;
    ill.push_back(line);
  }
  return ill;
}

}  // namespace a_sort
