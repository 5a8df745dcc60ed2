// Two lines from the fuzzer's bytes, split at the first 0 byte; the second may hold more 0
// bytes, where its NUL-terminated form ends. Every form of the comparison must agree with
// strcmp of the keys convert builds. Lines and keys are exact-size heap copies, so a read or
// write past one of them shows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "a_sort/collation.hpp"
#include "key/key_walk.hpp"

namespace {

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

Copy copy(std::string_view line) {
  Copy c;
  c.bytes = std::make_unique<char[]>(line.size());
  std::memcpy(c.bytes.get(), line.data(), line.size());
  c.view = {c.bytes.get(), line.size()};
  const std::string_view text = line.substr(0, line.find('\0'));
  c.text = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(c.text.get(), text.data(), text.size());
  c.text[text.size()] = '\0';
  c.key = std::make_unique<char[]>(text.size() + 1);
  a_sort::convert(c.text.get(), c.key.get());
  return c;
}

// next() yields the key as strcmp sees it, then key_end from then on.
void check_key_bytes(const Copy& c) {
  a_sort::KeyReader reader(c.view);
  for (const char* k = c.key.get(); *k != 0; ++k) {
    check(reader.next() == static_cast<unsigned char>(*k));
  }
  check(reader.next() == a_sort::key_end);
  check(reader.next() == a_sort::key_end);
}

int chunk_sign(std::string_view a, std::string_view b) {
  a_sort::KeyReader ka(a);
  a_sort::KeyReader kb(b);
  for (;;) {
    const std::uint64_t x = ka.next_chunk();
    const std::uint64_t y = kb.next_chunk();
    if (x != y) return x < y ? -1 : 1;
    if ((x & 1) == 0) return 0;  // both keys end in this chunk
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = std::min(input.find('\0'), input.size());
  const Copy a = copy(input.substr(0, split));
  const Copy b = copy(input.substr(std::min(split + 1, input.size())));

  const int expected = sign(std::strcmp(a.key.get(), b.key.get()));
  check(sign(a_sort::compare(a.text.get(), b.text.get())) == expected);
  check(sign(a_sort::compare(b.text.get(), a.text.get())) == -expected);
  check(a_sort::compare(a.text.get(), a.text.get()) == 0);
  check(a_sort::compare(b.text.get(), b.text.get()) == 0);
  check(sign(a_sort::compare(a.view, b.view)) == expected);
  check(sign(a_sort::compare(b.view, a.view)) == -expected);
  check(a_sort::compare(a.view, a.view) == 0);
  check(a_sort::compare(b.view, b.view) == 0);
  check(chunk_sign(a.view, b.view) == expected);
  check(chunk_sign(b.view, a.view) == -expected);
  check_key_bytes(a);
  check_key_bytes(b);
  return 0;
}
