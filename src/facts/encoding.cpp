#include "facts/encoding.hpp"

#include <cstring>

namespace a_sort {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080u;

}  // namespace

// One byte of the sample through a UTF-8 decoder that resynchronises at the byte that breaks
// a character, as the maximal-subpart rule has it: a lead byte and the continuation bytes
// that fit it are one ill-formed sequence when the character stops short, and the byte that
// stopped it starts afresh.
void EncodingEvidence::weigh(unsigned char byte) {
  ++sampled_;
  if (need_ > 0) {
    if (byte >= low_ && byte <= high_) {
      low_ = 0x80;
      high_ = 0xBF;
      if (--need_ == 0) ++well_formed_;
      return;
    }
    ++ill_formed_;
    need_ = 0;
    low_ = 0x80;
    high_ = 0xBF;
    if (sampled_ > encoding_sample) return;  // a character starting here is past the sample
  }
  if (byte < 0x80) return;
  // The second byte's range is narrower after some lead bytes: no overlong forms, no
  // surrogates, nothing above U+10FFFF.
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
    ++ill_formed_;
  }
}

void EncodingEvidence::add(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  if (!started_) {
    // ASCII is skipped eight bytes at a time; it decides nothing.
    while (end - p >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, 8);
      if (word & high_bits) break;
      p += 8;
    }
    while (p != end && *p < 0x80) ++p;
    if (p == end) return;
    started_ = true;
  }
  // Continuation bytes count with their character, so a character that starts at the
  // sample's last byte is read whole.
  for (; p != end && !complete(); ++p) weigh(*p);
}

Encoding detect_encoding(std::string_view input) {
  if (!byte_order_mark(input).empty()) return Encoding::utf8;
  EncodingEvidence evidence;
  evidence.add(input);
  return evidence.encoding();
}

}  // namespace a_sort
