#include "a_sort/collation.hpp"

#include <cstddef>

#include "key/key_bytes.hpp"

namespace a_sort {
namespace {

using detail::kinds;

// A NUL-terminated line: its 0 byte ends it, and the key with it.
struct Terminated {
  const unsigned char* p;
  bool exhausted() const { return false; }
  bool holds(std::size_t) const { return true; }  // no byte past a 0 is read
  unsigned char operator[](std::size_t i) const { return p[i]; }
  void advance(std::size_t n) { p += n; }
  bool ends_here() const { return *p == 0; }
};

const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }

// A line given as bytes, which may also end at a 0 byte.
detail::MemoryCursor bounded(std::string_view line) {
  return {bytes(line.data()), bytes(line.data()) + line.size()};
}

// Key bytes of a Windows-1251 line, and of a UTF-8 one.
struct Cp1251Walk {
  template <class Cursor>
  unsigned char operator()(Cursor& line) const {
    return detail::next_key_byte(line);
  }
};
struct Utf8Walk {
  template <class Cursor>
  unsigned char operator()(Cursor& line) const {
    return detail::next_utf8_key_byte(line);
  }
};

template <class Walk, class Cursor>
int compare_keys(Cursor a, Cursor b) {
  const Walk walk;
  return detail::compare_walks([&] { return walk(a); }, [&] { return walk(b); });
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
      if (detail::final_hyphen(Terminated{p + 1})) *out++ = key_final_hyphen;
    } else if (kind == detail::other) {
      *out++ = key_end;
    }
  }
  *out = key_end;
}

template <class Walk>
int compare_terminated(const void* a, const void* b) {
  return compare_keys<Walk>(Terminated{bytes(a)}, Terminated{bytes(b)});
}

namespace {
// The line an element of an array of `const char*` points to.
const char* pointed(const void* element) { return *static_cast<const char* const*>(element); }
}  // namespace

template <class Walk>
int compare_bounded(std::string_view a, std::string_view b) {
  return compare_keys<Walk>(bounded(a), bounded(b));
}

int compare(const void* a, const void* b) { return compare_terminated<Cp1251Walk>(a, b); }

int compare_pointed(const void* a, const void* b) { return compare(pointed(a), pointed(b)); }

int compare(std::string_view a, std::string_view b) { return compare_bounded<Cp1251Walk>(a, b); }

void convert_utf8(const char* line, char* key) {
  Terminated at{bytes(line)};
  auto* out = reinterpret_cast<unsigned char*>(key);
  while ((*out = detail::next_utf8_key_byte(at)) != key_end) ++out;
}

int compare_utf8(const void* a, const void* b) { return compare_terminated<Utf8Walk>(a, b); }

int compare_utf8_pointed(const void* a, const void* b) {
  return compare_utf8(pointed(a), pointed(b));
}

int compare_utf8(std::string_view a, std::string_view b) { return compare_bounded<Utf8Walk>(a, b); }

}  // namespace a_sort
