// What each Windows-1251 byte adds to a key, and the walk that yields a line's key bytes
// from a cursor over them, shared by the public comparisons, the sort's key walk and the
// merge's keys read from a file. Internal: not installed.
#pragma once

#include <array>
#include <cstddef>

#include "a_sort/collation.hpp"

namespace a_sort {

// Where a line ends, besides at its first 0 byte and the end of its bytes.
enum class LineEnd : unsigned char {
  none,   // the bytes are the line's own
  lf,     // the line is followed by its LF
  cr_lf,  // likewise, and a CR right before that LF belongs to the line end
};

namespace detail {

// A letter value (key_first_letter and up), `skip` for a space, `hyphen` for a hyphen-minus,
// `other` for everything else, the 0 byte included. Letter values follow the alphabet А..Я
// with Ё (0xA8, 0xB8) between Е and Ж.
inline constexpr unsigned char other = 0;
inline constexpr unsigned char skip = 1;
inline constexpr unsigned char hyphen = 2;

inline constexpr std::array<unsigned char, 256> kinds = [] {
  std::array<unsigned char, 256> k{};
  k[0x20] = skip;
  k[0x2D] = hyphen;
  for (std::size_t b = 0; b < 32; ++b) {
    // Е is the sixth letter; everything from Ж on is one place further, behind Ё.
    const auto value = static_cast<unsigned char>(key_first_letter + b + (b >= 6 ? 1 : 0));
    k[0xC0 + b] = value;
    k[0xE0 + b] = value;
  }
  k[0xA8] = key_first_letter + 6;
  k[0xB8] = key_first_letter + 6;
  return k;
}();
static_assert(kinds[0xDF] == key_last_letter && kinds[0xFF] == key_last_letter);

// A walk reads a line's bytes through a cursor, which may hold them in memory or read them
// in pieces. A cursor is a small value (a copy looks ahead without moving it) and has:
//   bool exhausted() const          no byte left
//   bool holds(std::size_t n) const n bytes lie at it (a line that ends at a 0 byte may say
//                                   yes, as no byte past a 0 is read)
//   unsigned char operator[](std::size_t i) const
//                                   the byte i on, for i below what holds() allows
//   void advance(std::size_t n)
//   bool ends_here() const          whether the line ends right here (see line_ends_at)

// Whether the line ends at `at` under `line_end`: at the end of its bytes, at a 0 byte or
// where its line end begins. A LF or a 0 byte ends the key anyway, being no letter; only a
// hyphen needs to know.
template <class Cursor>
bool line_ends_at(const Cursor& at, LineEnd line_end) {
  if (at.exhausted() || at[0] == 0) return true;
  switch (line_end) {
    case LineEnd::none:
      return false;
    case LineEnd::lf:
      return at[0] == '\n';
    case LineEnd::cr_lf:
      return at[0] == '\n' || (at[0] == '\r' && at.holds(2) && at[1] == '\n');
  }
  return false;
}

// The bytes at which line_ends_at may find a line end under some rule, and how many bytes it
// looks at from each: two from a CR, which ends the line only before a LF.
constexpr bool may_begin_line_end(unsigned char byte) {
  return byte == 0 || byte == '\n' || byte == '\r';
}
constexpr std::size_t line_end_reach(unsigned char byte) { return byte == '\r' ? 2 : 1; }

// A line in memory, which runs out at `end`.
struct MemoryCursor {
  const unsigned char* p;
  const unsigned char* end;
  LineEnd line_end = LineEnd::none;

  bool exhausted() const { return p == end; }
  bool holds(std::size_t n) const { return static_cast<std::size_t>(end - p) >= n; }
  unsigned char operator[](std::size_t i) const { return p[i]; }
  void advance(std::size_t n) { p += n; }
  bool ends_here() const { return line_ends_at(*this, line_end); }
};

// Whether a hyphen that the cursor `after` stands right after is final: the line ends there
// (see line_ends_at). The one place that is decided, for every walk.
template <class Cursor>
bool final_hyphen(const Cursor& after) {
  return after.ends_here();
}

// The combining marks that make letters of their own in UTF-8: U+0308 (diaeresis) makes Е
// Ё, U+0306 (breve) makes И Й. Both start with this byte.
inline constexpr unsigned char combining_mark_lead = 0xCC;

// Whether a combining mark that changes the letter before it may start at `byte`: where one
// may, a walk that takes letters many at a time leaves that letter to the one step.
constexpr bool may_start_mark(unsigned char byte) { return byte == combining_mark_lead; }

// Whether a combining mark after the Windows-1251 letter `letter` may change it: Е, е, И, и.
constexpr bool takes_combining_mark(unsigned char letter) {
  return (letter | 0x20) == 0xE5 || (letter | 0x20) == 0xE8;
}

// The letter `letter` (see takes_combining_mark) followed by the mark whose second byte is
// `mark` makes, or 0.
constexpr unsigned char with_combining_mark(unsigned char letter, unsigned char mark) {
  if ((letter | 0x20) == 0xE5 && mark == 0x88) return letter == 0xC5 ? 0xA8 : 0xB8;
  if ((letter | 0x20) == 0xE8 && mark == 0x86) return static_cast<unsigned char>(letter + 1);
  return 0;
}

// The Windows-1251 byte the UTF-8 character at `at` stands for as far as the key goes, and
// how many bytes it takes: a Russian letter as its Windows-1251 letter (Е or И followed by
// U+0308 or U+0306 as Ё or Й), an ASCII byte as itself, anything else, ill-formed bytes
// included, as 0, an other byte.
struct Utf8Char {
  unsigned char byte;
  unsigned char size;
};

// The Windows-1251 letter of each character U+0400 + place, place below 0x80, or 0: А is
// 0x10, я 0x4F, Ё 0x01, ё 0x51.
inline constexpr std::array<unsigned char, 128> cyrillic_letters = [] {
  std::array<unsigned char, 128> letters{};
  for (unsigned place = 0x10; place < 0x50; ++place) {
    letters[place] = static_cast<unsigned char>(0xB0 + place);
  }
  letters[0x01] = 0xA8;
  letters[0x51] = 0xB8;
  return letters;
}();

// The letter of the two bytes `lead` and `next` (D0 or D1 and a continuation byte), or 0.
constexpr unsigned char cyrillic_letter(unsigned char lead, unsigned char next) {
  if ((lead & 0xFE) != 0xD0 || (next & 0xC0) != 0x80) return 0;
  return cyrillic_letters[(lead & 1u) << 6 | (next & 0x3Fu)];
}

template <class Cursor>
Utf8Char utf8_char(Cursor at) {
  const unsigned char c = at[0];
  if (c < 0x80) return {c, 1};
  if (!at.holds(2)) return {0, 1};
  const unsigned char letter = cyrillic_letter(c, at[1]);
  if (letter == 0) return {0, 1};
  if (takes_combining_mark(letter) && at.holds(3) && may_start_mark(at[2]) && at.holds(4)) {
    if (const unsigned char marked = with_combining_mark(letter, at[3])) return {marked, 4};
  }
  return {letter, 2};
}

// The one step of each encoding: the character at a cursor as the Windows-1251 byte it stands
// for and the bytes it takes, a Windows-1251 byte as itself (see Utf8Char).
struct Cp1251Chars {
  template <class Cursor>
  static Utf8Char at(const Cursor& line) {
    return {line[0], 1};
  }
};
struct Utf8Chars {
  template <class Cursor>
  static Utf8Char at(const Cursor& line) {
    return utf8_char(line);
  }
};

// The next key byte of the line at `line`, its characters read by `Chars`, which moves past
// it. Once the key has ended the cursor stays on the byte that ended it, so further calls keep
// answering key_end.
template <class Chars, class Cursor>
unsigned char next_key_byte_of(Cursor& line) {
  while (!line.exhausted()) {
    const Utf8Char ch = Chars::at(line);
    const unsigned char kind = kinds[ch.byte];
    if (kind >= key_first_letter) {
      line.advance(ch.size);
      return kind;
    }
    if (kind == other) return key_end;
    line.advance(ch.size);
    if (kind == hyphen && final_hyphen(line)) return key_final_hyphen;
  }
  return key_end;
}

// The same for a Windows-1251 line and for a UTF-8 one.
template <class Cursor>
unsigned char next_key_byte(Cursor& line) {
  return next_key_byte_of<Cp1251Chars>(line);
}
template <class Cursor>
unsigned char next_utf8_key_byte(Cursor& line) {
  return next_key_byte_of<Utf8Chars>(line);
}

// The order of two keys from where two walks stand: `a()` and `b()` yield their next key
// bytes.
template <class WalkA, class WalkB>
int compare_walks(WalkA&& a, WalkB&& b) {
  for (;;) {
    const unsigned char x = a();
    const unsigned char y = b();
    if (x != y) return x < y ? -1 : 1;
    if (x == key_end) return 0;
  }
}

}  // namespace detail
}  // namespace a_sort
