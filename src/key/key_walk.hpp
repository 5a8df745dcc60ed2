// The key walk the sort uses: a line's key read byte by byte, or packed into chunks whose
// unsigned order is the order of the keys. Internal to the program; the public order is
// collation.hpp's.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "a_sort/collation.hpp"
#include "key/encoding.hpp"
#include "key/key_bytes.hpp"

namespace a_sort {

inline constexpr std::size_t key_chunk_size = 12;

// How many bytes from where it stands the walk may read at once for a chunk.
inline constexpr std::size_t key_walk_reach = 32;

// Chunks count key bytes as symbols: 0 for key_end, 1 for key_final_hyphen, then the letters.
inline constexpr unsigned key_symbols = 35;
constexpr unsigned key_symbol(unsigned char key_byte) {
  return key_byte == key_end            ? 0u
         : key_byte == key_final_hyphen ? 1u
                                        : static_cast<unsigned>(key_byte - key_first_letter) + 2u;
}

// How many chunks share their first two symbols: those of the pair p are the ones from
// p × chunk_pair_span up (the flag bit and the ten symbols after the pair vary).
inline constexpr std::uint64_t chunk_pair_span = [] {
  std::uint64_t span = 2;
  for (std::size_t i = 2; i < key_chunk_size; ++i) span *= key_symbols;
  return span;
}();

// The first two symbols of a chunk as key_symbols × first + second.
constexpr unsigned chunk_pair(std::uint64_t chunk) {
  return static_cast<unsigned>(chunk / chunk_pair_span);
}

// The next key byte of the line at `line` (see detail::next_key_byte) in `encoding`.
template <class Cursor>
unsigned char next_key_byte(Cursor& line, Encoding encoding) {
  return encoding == Encoding::utf8 ? detail::next_utf8_key_byte(line)
                                    : detail::next_key_byte(line);
}

// Whether a walk ends any key at `byte`, whatever stands before and after it: a byte that is
// no letter, space or hyphen, cannot end the line (a 0 byte, LF or CR: a hyphen before one
// is final) and is a character of its own in `encoding`. Two lines alike up to such a byte
// that ends the key of one have the same key.
inline constexpr std::array<std::array<bool, 256>, 2> ends_any_key_in = [] {
  std::array<std::array<bool, 256>, 2> ends{};
  for (std::size_t b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const bool plain = !detail::may_begin_line_end(byte) && detail::kinds[byte] == detail::other;
    ends[static_cast<std::size_t>(Encoding::windows_1251)][b] = plain;
    ends[static_cast<std::size_t>(Encoding::utf8)][b] = plain && b < 0x80;
  }
  return ends;
}();
constexpr bool ends_any_key(unsigned char byte, Encoding encoding) {
  return ends_any_key_in[static_cast<std::size_t>(encoding)][byte];
}

// How many bytes from `byte`, at which a walk in `encoding` ended a key, it looked at to end
// it: a CR may begin the line end that makes a hyphen before it final, and in UTF-8 a byte
// above 0x7F is read with the next, which tells a letter (and a mark that changes it).
constexpr std::size_t key_end_reach(unsigned char byte, Encoding encoding) {
  const std::size_t character = encoding == Encoding::utf8 && byte >= 0x80 ? 2 : 1;
  return std::max(detail::line_end_reach(byte), character);
}

// Yields the key bytes of a line one at a time, without building the key.
class KeyReader {
 public:
  KeyReader() = default;  // an empty line
  explicit KeyReader(std::string_view line, Encoding encoding = Encoding::windows_1251)
      : p_(reinterpret_cast<const unsigned char*>(line.data())),
        end_(p_ + line.size()),
        line_end_(LineEnd::none),
        encoding_(encoding) {}

  // The line starting at `line` inside a buffer that ends at `end`.
  KeyReader(const char* line, const char* end, LineEnd line_end,
            Encoding encoding = Encoding::windows_1251)
      : p_(reinterpret_cast<const unsigned char*>(line)),
        end_(reinterpret_cast<const unsigned char*>(end)),
        line_end_(line_end),
        encoding_(encoding) {}

  // The next key byte; key_end once the key has ended, and from then on.
  unsigned char next();

  // The next three key bytes as symbols (see key_symbol), the digits of a base-key_symbols
  // number: the first chunk's first three.
  unsigned next_three();

  // The next key_chunk_size key bytes packed into one number that orders as they do
  // (a key that ends inside the chunk is padded with key_end); the low bit is set when
  // the key goes on after them.
  std::uint64_t next_chunk();

  // The next two chunks; the second is 0 when the key ends in the first.
  void next_two_chunks(std::uint64_t& high, std::uint64_t& low);

  // The first byte not read yet, or the byte that ended the key.
  const char* position() const { return reinterpret_cast<const char*>(p_); }

  // The encoding the line is read in.
  Encoding encoding() const { return encoding_; }

  // The line's bytes from `p` on, as the walk reads them (see key_bytes.hpp).
  struct Cursor {
    const unsigned char* p;
    const KeyReader& key;
    bool exhausted() const { return p == key.end_; }
    bool holds(std::size_t n) const { return static_cast<std::size_t>(key.end_ - p) >= n; }
    unsigned char operator[](std::size_t i) const { return p[i]; }
    void advance(std::size_t n) { p += n; }
    bool ends_here() const { return detail::line_ends_at(*this, key.line_end_); }
  };

 private:
  unsigned next_three_utf8();
  // Past the fast paths: the three symbols walked one at a time, in either encoding.
  unsigned next_three_walked();
  // A chunk as next_chunk has it, but a full one with the low bit set whatever follows.
  std::uint64_t take_chunk();

  const unsigned char* p_ = nullptr;
  const unsigned char* end_ = nullptr;
  LineEnd line_end_ = LineEnd::none;
  Encoding encoding_ = Encoding::windows_1251;
};

// The order of what is left of two keys.
int compare(KeyReader a, KeyReader b);

// The next two chunks of a key; the second is 0 when the key ends in the first.
inline void read_chunks(KeyReader& key, std::uint64_t& high, std::uint64_t& low) {
  key.next_two_chunks(high, low);
}

// The order of two lines by the first two chunks of their keys (see read_chunks) and, where
// those tie and the keys go on, by `whole_keys()`, the order of their whole keys.
template <class WholeKeys>
int compare_chunks_first(std::uint64_t a_high, std::uint64_t a_low, std::uint64_t b_high,
                         std::uint64_t b_low, WholeKeys&& whole_keys) {
  if (a_high != b_high) return a_high < b_high ? -1 : 1;
  if (a_low != b_low) return a_low < b_low ? -1 : 1;
  if ((a_low & 1) == 0) return 0;  // the keys end within the chunks
  return whole_keys();
}

}  // namespace a_sort
