#include "a_sort/collation.hpp"

#include <cstddef>

#include "key/key_bytes.hpp"

namespace a_sort {
namespace {

using detail::kinds;
using detail::next_key_byte;

// A NUL-terminated line: its 0 byte ends it, and the key with it.
struct Terminated {
  bool exhausted(const unsigned char*) const { return false; }
  bool ends_at(const unsigned char* p) const { return *p == 0; }
  bool holds(const unsigned char*, std::ptrdiff_t) const {
    return true;
  }  // no byte past a 0 is read
};

// A line given as bytes, which may also end at a 0 byte.
struct Bounded {
  const unsigned char* end;
  bool exhausted(const unsigned char* p) const { return p == end; }
  bool ends_at(const unsigned char* p) const { return p == end || *p == 0; }
  bool holds(const unsigned char* p, std::ptrdiff_t n) const { return end - p >= n; }
};

const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }

// Key bytes of a Windows-1251 line, and of a UTF-8 one.
struct Cp1251Walk {
  template <class Line>
  unsigned char operator()(const unsigned char*& p, const Line& line) const {
    return next_key_byte(p, line);
  }
};
struct Utf8Walk {
  template <class Line>
  unsigned char operator()(const unsigned char*& p, const Line& line) const {
    return detail::next_utf8_key_byte(p, line);
  }
};

template <class Walk, class Line>
int compare_keys(const unsigned char* x, const Line& a, const unsigned char* y, const Line& b) {
  const Walk walk;
  for (;;) {
    const unsigned char kx = walk(x, a);
    const unsigned char ky = walk(y, b);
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
  for (; *p != 0; ++p) {
    const unsigned char kind = kinds[*p];
    if (kind >= key_first_letter) {
      *out++ = kind;
    } else if (kind == detail::hyphen) {
      if (p[1] == 0) *out++ = key_final_hyphen;
    } else if (kind == detail::other) {
      *out++ = key_end;
    }
  }
  *out = key_end;
}

template <class Walk>
int compare_terminated(const void* a, const void* b) {
  return compare_keys<Walk>(bytes(a), Terminated{}, bytes(b), Terminated{});
}

template <class Walk>
int compare_bounded(std::string_view a, std::string_view b) {
  const unsigned char* x = bytes(a.data());
  const unsigned char* y = bytes(b.data());
  return compare_keys<Walk>(x, Bounded{x + a.size()}, y, Bounded{y + b.size()});
}

int compare(const void* a, const void* b) { return compare_terminated<Cp1251Walk>(a, b); }

int compare(std::string_view a, std::string_view b) { return compare_bounded<Cp1251Walk>(a, b); }

void convert_utf8(const char* line, char* key) {
  const unsigned char* p = bytes(line);
  auto* out = reinterpret_cast<unsigned char*>(key);
  while ((*out = detail::next_utf8_key_byte(p, Terminated{})) != key_end) ++out;
}

int compare_utf8(const void* a, const void* b) { return compare_terminated<Utf8Walk>(a, b); }

int compare_utf8(std::string_view a, std::string_view b) { return compare_bounded<Utf8Walk>(a, b); }

}  // namespace a_sort
