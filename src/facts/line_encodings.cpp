/*
 * Tells whether bytes read as UTF-8 or Windows-1251, one line at a time, by feeding them to small
 * state machines. In a UTF-8 input the first ill-formed sequence decides a line; in a Windows-1251
 * input, the first byte that RussianUtf8 refuses does. Progress is kept between calls, so a line
 * may come in several pieces, given in order.
 */
#include "facts/line_encodings.hpp"

#include <algorithm>
#include <cstring>

#include "facts/encoding.hpp"

namespace a_sort {
namespace detail {

const char* decode_utf8_line(const char* from, const char* past, const char* end, bool& well_formed,
                             bool& ended) {
  Utf8Steps steps;
  ended = true;
  for (;; ++from) {
    if (from == end) {
      well_formed = !steps.pending();
      return end;
    }
    // Stops only between characters, so the caller's block scan can resume with no lead byte
    // carried over.
    if (from >= past && !steps.pending()) {
      ended = false;
      return from;
    }
    const Utf8Steps::Step step = steps.step(static_cast<unsigned char>(*from));
    if (step == Utf8Steps::ill_formed || step == Utf8Steps::ill_formed_twice) {
      well_formed = false;
      // The breaking byte may itself be the LF, so the search starts at it, not after it.
      return line_after(from, end);
    }
    if (*from == '\n') {
      well_formed = true;
      return from + 1;
    }
  }
}

}  // namespace detail

bool well_formed_utf8(std::string_view bytes) {
  bool well_formed = true;
  const char* const end = bytes.data() + bytes.size();
  for (const char* line = bytes.data(); line != end && well_formed;) {
    line = utf8_line_after(line, end, well_formed);
  }
  return well_formed;
}

bool RussianUtf8::step(unsigned char byte) {
  switch (state_) {
    case after_d0:
      if (byte != 0x81 && (byte < 0x90 || byte > 0xBF)) return false;
      letter_ = true;
      // Remembers Е/е and И/и, since only they may take a mark: D0 95 CC 88 goes through after_e
      // and diaeresis_due back to between.
      state_ = byte == 0x95 || byte == 0xB5   ? after_e
               : byte == 0x98 || byte == 0xB8 ? after_i
                                              : between;
      return true;
    case after_d1:
      if ((byte < 0x80 || byte > 0x8F) && byte != 0x91) return false;
      letter_ = true;
      state_ = between;
      return true;
    case diaeresis_due:
    case breve_due:
      if (byte != (state_ == diaeresis_due ? 0x88 : 0x86)) return false;
      state_ = between;
      return true;
    default:
      break;
  }
  if (byte < 0x80) {
    state_ = between;
  } else if (byte == 0xD0 || byte == 0xD1) {
    state_ = byte == 0xD0 ? after_d0 : after_d1;
  } else if (byte == 0xCC && state_ != between) {
    // A mark must directly follow its letter; ASCII in between resets the state, and CC is then
    // refused.
    state_ = state_ == after_e ? diaeresis_due : breve_due;
  } else {
    return false;
  }
  return true;
}

const char* LineEncoding::read(const char* from, const char* end) {
  while (from != end && !settled()) {
    const auto byte = static_cast<unsigned char>(*from++);
    if (input_ == Encoding::utf8) {
      const Utf8Steps::Step step = utf8_.step(byte);
      if (step == Utf8Steps::ill_formed || step == Utf8Steps::ill_formed_twice) {
        ill_formed_ = settled_ = true;
      }
    } else if (!russian_.step(byte)) {
      settled_ = true;
    }
    ended_ = byte == '\n';
  }
  return from;
}

namespace detail {

OwnLine own_windows_1251_line(const char* line, const char* high, const char* end) {
  LineEncoding found(Encoding::windows_1251);
  found.read(line, high);  // ASCII
  const char* const at = found.read(high, end);
  // Reading may settle mid-line; then the next line's start is unknown and null is returned.
  const bool ended = at == end || at[-1] == '\n';
  return {ended ? at : nullptr, found.encoding()};
}

}  // namespace detail

}  // namespace a_sort
