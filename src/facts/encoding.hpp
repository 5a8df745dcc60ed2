// Which encoding an input is in: decided once, before any line with a byte above 0x7F is
// sorted, from the weight of the evidence in a sample of its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "key/encoding.hpp"

namespace a_sort {

inline constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// How many bytes from an input's first byte above 0x7F on are weighed. Windows-1251 Russian
// text shows about one well-formed UTF-8 character in three thousand ill-formed sequences
// over a sample this long, UTF-8 text with one line pasted from Windows-1251 at its start at
// least 3.9 times as many well-formed as ill-formed; the sample outweighs a pasted line of
// up to some 20 KB, and reading it costs a few tens of microseconds.
inline constexpr std::size_t encoding_sample = std::size_t{1} << 16;

// A UTF-8 decoder fed one byte at a time. After an ill-formed sequence it starts afresh at the
// byte that broke it, as the maximal-subpart rule has it: a lead byte and the continuation
// bytes that fit it are one ill-formed sequence when the character stops short.
class Utf8Steps {
 public:
  enum Step : unsigned char { within, ascii, character, ill_formed, ill_formed_twice };

  // What `byte` ends: a character of several bytes, an ill-formed sequence (the byte itself
  // may then start a character: see pending), two (the byte broke a character and is
  // ill-formed by itself too), an ASCII character, or nothing yet.
  Step step(unsigned char byte);

  // Whether a character has begun and not ended.
  bool pending() const { return need_ != 0; }

 private:
  Step lead(unsigned char byte);

  // How many continuation bytes the character still needs, and the range of the next one.
  unsigned need_ = 0;
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
};

// The evidence for UTF-8 in an input given in pieces, in order: over the sample, how many
// well-formed multi-byte UTF-8 characters and how many ill-formed sequences it holds. A
// character that starts in the sample is read whole; one cut off by the end of the input is
// an ill-formed sequence, as a decoder that meets the end replaces it (see end).
class EncodingEvidence {
 public:
  // The next bytes of the input.
  void add(std::string_view bytes);

  // The input ends after the bytes given: a character begun and not ended is ill-formed.
  void end();

  // Whether a byte above 0x7F has been seen: before it, the input is ASCII, which orders the
  // same in either encoding.
  bool started() const { return started_; }

  // Whether the sample has been read: further bytes change nothing.
  bool complete() const { return done_ || (sampled_ >= encoding_sample && !steps_.pending()); }

  // UTF-8 when the well-formed characters outnumber the ill-formed sequences, else
  // Windows-1251: ASCII alone, and Windows-1251 text, whose letters are mostly not followed by
  // the continuation bytes a UTF-8 lead byte needs.
  Encoding encoding() const {
    return well_formed_ > ill_formed_ ? Encoding::utf8 : Encoding::windows_1251;
  }

 private:
  bool started_ = false;
  bool done_ = false;
  std::size_t sampled_ = 0;  // bytes of the sample read, from the first above 0x7F
  std::uint64_t well_formed_ = 0;
  std::uint64_t ill_formed_ = 0;
  Utf8Steps steps_;
};

// The byte order mark `input` begins with, or nothing.
inline std::string_view byte_order_mark(std::string_view input) {
  return input.substr(0, input.substr(0, utf8_bom.size()) == utf8_bom ? utf8_bom.size() : 0);
}

}  // namespace a_sort
