#include "collation.hpp"

#include <array>

namespace a_sort {
namespace {

// What each Windows-1251 byte adds to a key: a letter value (key_first_letter and up),
// `skip` for a space, `hyphen` for a hyphen-minus, `other` for everything else, the 0 byte
// included. Letter values follow the alphabet А..Я with Ё (0xA8, 0xB8) between Е and Ж.
constexpr unsigned char other = 0;
constexpr unsigned char skip = 1;
constexpr unsigned char hyphen = 2;

constexpr std::array<unsigned char, 256> make_kinds() {
  std::array<unsigned char, 256> kinds{};
  kinds[0x20] = skip;
  kinds[0x2D] = hyphen;
  for (std::size_t b = 0; b < 32; ++b) {
    // Е is the sixth letter; everything from Ж on is one place further, behind Ё.
    const auto value = static_cast<unsigned char>(key_first_letter + b + (b >= 6 ? 1 : 0));
    kinds[0xC0 + b] = value;
    kinds[0xE0 + b] = value;
  }
  kinds[0xA8] = key_first_letter + 6;
  kinds[0xB8] = key_first_letter + 6;
  return kinds;
}

constexpr std::array<unsigned char, 256> kinds = make_kinds();
static_assert(kinds[0xDF] == key_last_letter && kinds[0xFF] == key_last_letter);

// One step of the key walk. With `bounded` the line ends at `end` or at its first 0 byte,
// without it at its first 0 byte only. After the key has ended, `p` stays on the byte that
// ended it, so further calls keep answering key_end.
template <bool bounded>
inline unsigned char next_byte(const unsigned char*& p, const unsigned char* end) {
  for (;;) {
    if (bounded && p == end) return key_end;
    const unsigned char kind = kinds[*p];
    if (kind >= key_first_letter) {
      ++p;
      return kind;
    }
    if (kind == other) return key_end;
    ++p;
    if (kind == hyphen && ((bounded && p == end) || *p == 0)) return key_final_hyphen;
  }
}

// Symbols 0..34 for key_end, key_final_hyphen and the letters, so that 12 of them fit
// in 62 bits as digits of a base-35 number.
constexpr unsigned symbol(unsigned char key_byte) {
  return key_byte == key_end            ? 0
         : key_byte == key_final_hyphen ? 1
                                        : key_byte - key_first_letter + 2;
}

template <bool bounded>
int compare_walk(const unsigned char* a, const unsigned char* a_end, const unsigned char* b,
                 const unsigned char* b_end) {
  for (;;) {
    const unsigned char x = next_byte<bounded>(a, a_end);
    const unsigned char y = next_byte<bounded>(b, b_end);
    if (x != y) return x < y ? -1 : 1;
    if (x == key_end) return 0;
  }
}

const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }

}  // namespace

unsigned char letter_value(unsigned char byte) {
  return kinds[byte] >= key_first_letter ? kinds[byte] : 0;
}

void convert(const char* line, char* key) {
  const unsigned char* p = bytes(line);
  auto* out = reinterpret_cast<unsigned char*>(key);
  for (; *p != 0; ++p) {
    const unsigned char kind = kinds[*p];
    if (kind >= key_first_letter) {
      *out++ = kind;
    } else if (kind == hyphen) {
      if (p[1] == 0) *out++ = key_final_hyphen;
    } else if (kind == other) {
      *out++ = key_end;
    }
  }
  *out = key_end;
}

int compare(const void* a, const void* b) {
  return compare_walk<false>(bytes(a), nullptr, bytes(b), nullptr);
}

int compare(std::string_view a, std::string_view b) { return compare(KeyReader(a), KeyReader(b)); }

int compare(KeyReader a, KeyReader b) { return compare_walk<true>(a.p_, a.end_, b.p_, b.end_); }

unsigned char KeyReader::next() { return next_byte<true>(p_, end_); }

std::uint64_t KeyReader::next_chunk() {
  std::uint64_t packed = 0;
  for (int i = 0; i < key_chunk_size; ++i) packed = packed * 35 + symbol(next_byte<true>(p_, end_));
  const unsigned char* peek = p_;
  const bool more = next_byte<true>(peek, end_) != key_end;
  return packed << 1 | (more ? 1 : 0);
}

}  // namespace a_sort
