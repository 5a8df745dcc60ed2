// Two lines from the fuzzer's bytes, split at the first 0 byte; the second may hold more 0
// bytes, where its NUL-terminated form ends. Taken as Windows-1251 and as UTF-8, every form of
// the comparison (of the lines as text and as bytes, of the keys convert builds, of the key
// chunks the sort packs) must order them as the tests' model does, and the key bytes read one
// by one must be the key convert builds. Lines and keys are exact-size heap copies, so a read
// or write past one of them shows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "a_sort/collation.hpp"
#include "key/key_walk.hpp"
#include "reference.hpp"

namespace {

using a_sort::Encoding;

void check(bool ok) {
  if (!ok) std::abort();
}

int sign(int v) { return (v > 0) - (v < 0); }

struct Copy {
  std::unique_ptr<char[]> bytes;  // the line's bytes with nothing behind them
  std::unique_ptr<char[]> text;   // up to its first 0 byte, NUL-terminated
  std::unique_ptr<char[]> key;    // the key of `text`, in a buffer of strlen(text) + 1
  std::string_view view;
};

Copy copy(std::string_view line, Encoding encoding) {
  Copy c;
  c.bytes = std::make_unique<char[]>(line.size());
  std::memcpy(c.bytes.get(), line.data(), line.size());
  c.view = {c.bytes.get(), line.size()};
  const std::string_view text = line.substr(0, line.find('\0'));
  c.text = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(c.text.get(), text.data(), text.size());
  c.text[text.size()] = '\0';
  c.key = std::make_unique<char[]>(text.size() + 1);
  (encoding == Encoding::utf8 ? a_sort::convert_utf8 : a_sort::convert)(c.text.get(), c.key.get());
  return c;
}

// next() yields the key as strcmp sees it, then key_end from then on.
void check_key_bytes(const Copy& c, Encoding encoding) {
  a_sort::KeyReader reader(c.view, encoding);
  for (const char* k = c.key.get(); *k != 0; ++k) {
    check(reader.next() == static_cast<unsigned char>(*k));
  }
  check(reader.next() == a_sort::key_end);
  check(reader.next() == a_sort::key_end);
}

int chunk_sign(std::string_view a, std::string_view b, Encoding encoding) {
  a_sort::KeyReader ka(a, encoding);
  a_sort::KeyReader kb(b, encoding);
  for (;;) {
    const std::uint64_t x = ka.next_chunk();
    const std::uint64_t y = kb.next_chunk();
    if (x != y) return x < y ? -1 : 1;
    if ((x & 1) == 0) return 0;  // both keys end in this chunk
  }
}

int compare_text(const Copy& a, const Copy& b, Encoding encoding) {
  return encoding == Encoding::utf8 ? a_sort::compare_utf8(a.text.get(), b.text.get())
                                    : a_sort::compare(a.text.get(), b.text.get());
}

int compare_bytes(const Copy& a, const Copy& b, Encoding encoding) {
  return encoding == Encoding::utf8 ? a_sort::compare_utf8(a.view, b.view)
                                    : a_sort::compare(a.view, b.view);
}

void check_order(std::string_view first, std::string_view second, Encoding encoding) {
  const Copy a = copy(first, encoding);
  const Copy b = copy(second, encoding);
  const bool utf8 = encoding == Encoding::utf8;
  const int expected = sign(a_sort::testing::reference_key(first, utf8)
                                .compare(a_sort::testing::reference_key(second, utf8)));
  check(sign(std::strcmp(a.key.get(), b.key.get())) == expected);
  check(sign(compare_text(a, b, encoding)) == expected);
  check(sign(compare_text(b, a, encoding)) == -expected);
  check(compare_text(a, a, encoding) == 0);
  check(compare_text(b, b, encoding) == 0);
  check(sign(compare_bytes(a, b, encoding)) == expected);
  check(sign(compare_bytes(b, a, encoding)) == -expected);
  check(compare_bytes(a, a, encoding) == 0);
  check(compare_bytes(b, b, encoding) == 0);
  check(chunk_sign(a.view, b.view, encoding) == expected);
  check(chunk_sign(b.view, a.view, encoding) == -expected);
  check_key_bytes(a, encoding);
  check_key_bytes(b, encoding);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = std::min(input.find('\0'), input.size());
  const std::string_view a = input.substr(0, split);
  const std::string_view b = input.substr(std::min(split + 1, input.size()));
  check_order(a, b, Encoding::windows_1251);
  check_order(a, b, Encoding::utf8);
  return 0;
}
