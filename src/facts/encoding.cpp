#include "facts/encoding.hpp"

#include <algorithm>
#include <cstring>

namespace a_sort {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080u;

}  // namespace

Utf8Steps::Step Utf8Steps::step(unsigned char byte) {
  if (need_ == 0) return lead(byte);
  if (byte >= low_ && byte <= high_) {
    low_ = 0x80;
    high_ = 0xBF;
    return --need_ == 0 ? character : within;
  }
  need_ = 0;
  low_ = 0x80;
  high_ = 0xBF;
  return lead(byte) == ill_formed ? ill_formed_twice : ill_formed;
}

// The second byte's range is narrower after some lead bytes: no overlong forms, no
// surrogates, nothing above U+10FFFF.
Utf8Steps::Step Utf8Steps::lead(unsigned char byte) {
  if (byte < 0x80) return ascii;
  if (byte >= 0xC2 && byte <= 0xDF) {
    need_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    need_ = 2;
    if (byte == 0xE0) low_ = 0xA0;
    if (byte == 0xED) high_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    need_ = 3;
    if (byte == 0xF0) low_ = 0x90;
    if (byte == 0xF4) high_ = 0x8F;
  } else {
    return ill_formed;
  }
  return within;
}

void EncodingEvidence::add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  if (!started_) {
    // ASCII is skipped 32 bytes at a time, then eight; it decides nothing. An input of ASCII
    // alone is read to its end here.
    const auto word_at = [](const unsigned char* at) {
      std::uint64_t word = 0;
      std::memcpy(&word, at, 8);
      return word;
    };
    while (end - p >= 32 &&
           ((word_at(p) | word_at(p + 8) | word_at(p + 16) | word_at(p + 24)) & high_bits) == 0) {
      p += 32;
    }
    while (end - p >= 8 && (word_at(p) & high_bits) == 0) p += 8;
    while (p != end && *p < 0x80) ++p;
    if (p == end) return;
    started_ = true;
  }
  // Continuation bytes count with their character, so a character that starts at the
  // sample's last byte is read whole.
  for (; p != end && !complete(); ++p) {
    // A byte past the sample only ends a character that began in it.
    const bool in_sample = sampled_ < encoding_sample;
    ++sampled_;
    const Utf8Steps::Step step = steps_.step(*p);
    if (step == Utf8Steps::character) ++well_formed_;
    if (step == Utf8Steps::ill_formed || step == Utf8Steps::ill_formed_twice) {
      ++ill_formed_;
      if (!in_sample) done_ = true;
      if (in_sample && step == Utf8Steps::ill_formed_twice) ++ill_formed_;
      // Decided once the rest of the sample could not tip it: each character to come takes
      // two bytes at least, and one begun may end past the sample.
      if (ill_formed_ >=
          well_formed_ + (encoding_sample - std::min(sampled_, encoding_sample)) / 2 + 2)
        done_ = true;
    }
  }
}

void EncodingEvidence::end() {
  if (complete()) return;  // decided: a cut past the sample weighs nothing
  if (steps_.pending()) ++ill_formed_;
  done_ = true;
}

}  // namespace a_sort
