/*
 * Orders lines by collation keys, either building a key in one pass or comparing two lines without
 * building any. Both comparisons share one loop, which draws key bytes from each line in step; a
 * small type passed with each line tells where it ends.
 */
#include "collation.hpp"

#include "key_bytes.hpp"

namespace a_sort {
namespace {

using detail::kinds;
using detail::next_key_byte;

// A NUL-terminated line: its 0 byte ends it, and the key with it.
struct Terminated {
  bool exhausted(const unsigned char*) const { return false; }
  bool ends_at(const unsigned char* p) const { return *p == 0; }
};

// A line given as bytes, which may also end at a 0 byte.
struct Bounded {
  const unsigned char* end;
  bool exhausted(const unsigned char* p) const { return p == end; }
  // The end is tested first, so an empty or unterminated line is never read past its bytes.
  bool ends_at(const unsigned char* p) const { return p == end || *p == 0; }
};

const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }

template <class Line>
int compare_keys(const unsigned char* x, const Line& a, const unsigned char* y, const Line& b) {
  for (;;) {
    const unsigned char kx = next_key_byte(x, a);
    const unsigned char ky = next_key_byte(y, b);
    // key_end is 0, so a key that ends first is the smaller here; equal ends stop the loop below.
    if (kx != ky) return kx < ky ? -1 : 1;
    if (kx == key_end) return 0;
  }
}

}  // namespace

unsigned char letter_value(unsigned char byte) {
  return kinds[byte] >= key_first_letter ? kinds[byte] : 0;
}

void convert(const char* line, char* key) {
  const unsigned char* p = bytes(line);
  auto* out = reinterpret_cast<unsigned char*>(key);
  // Goes on past a key's end: А1Б gives 100, 0, 101, 0, and strcmp stops at the first 0.
  for (; *p != 0; ++p) {
    const unsigned char kind = kinds[*p];
    if (kind >= key_first_letter) {
      *out++ = kind;
    } else if (kind == detail::hyphen) {
      // p[1] is at worst the terminator, since *p is not 0.
      if (p[1] == 0) *out++ = key_final_hyphen;
    } else if (kind == detail::other) {
      *out++ = key_end;
    }
  }
  *out = key_end;
}

int compare(const void* a, const void* b) {
  return compare_keys(bytes(a), Terminated{}, bytes(b), Terminated{});
}

int compare(std::string_view a, std::string_view b) {
  const unsigned char* x = bytes(a.data());
  const unsigned char* y = bytes(b.data());
  return compare_keys(x, Bounded{x + a.size()}, y, Bounded{y + b.size()});
}

}  // namespace a_sort
