// The floor the benchmark holds a_sort against: a program that does the least a sort of
// lines by a case-folded key must do on two threads. It reads all of standard input, builds
// a 16-byte key per line (its first 16 bytes, letters folded to one case, Ё beside Е),
// buckets the lines by the key's top 16 bits in a count and a place pass, sorts each bucket
// (radix, or a comparison sort when small) and writes the lines in 1 MiB writes. Lines that
// tie on the 16 bytes stay in input order: its output is no correct sort, only its cost is.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Ref {
  std::uint64_t high;
  std::uint64_t low;
  std::uint64_t place;  // start << 24 | size (sizes up to 16 MiB; longer lines are measured)
};

constexpr std::array<unsigned char, 256> fold = [] {
  std::array<unsigned char, 256> f{};
  for (std::size_t b = 0; b < 256; ++b) f[b] = static_cast<unsigned char>(b);
  for (std::size_t b = 0; b < 32; ++b) {
    const auto value = static_cast<unsigned char>(0xC0 + b + (b >= 6 ? 1 : 0));
    f[0xC0 + b] = value;
    f[0xE0 + b] = value;
  }
  f[0xA8] = f[0xB8] = 0xC6;
  for (std::size_t b = 'a'; b <= 'z'; ++b) f[b] = static_cast<unsigned char>(b - 'a' + 'A');
  return f;
}();

struct Input {
  char* data = nullptr;
  std::size_t size = 0;
};

// All of standard input in one block, grown without filling it.
Input read_all() {
  Input input;
  std::size_t capacity = 0;
  for (;;) {
    if (input.size == capacity) {
      capacity = capacity ? capacity * 2 : std::size_t{1} << 20;
      input.data = static_cast<char*>(std::realloc(input.data, capacity));
      if (!input.data) std::abort();
    }
    const std::size_t got = std::fread(input.data + input.size, 1, capacity - input.size, stdin);
    input.size += got;
    if (got == 0) break;
  }
  return input;
}

// Where the next line after the one at `line` starts.
const char* after(const char* line, const char* end) {
  const auto* lf =
      static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
  return lf ? lf + 1 : end;
}

// The line at `line` with its key; `line` moves to the next line.
Ref key_of(const char* base, const char*& line, const char* end) {
  const char* next = after(line, end);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(next - line) - (next[-1] == '\n'), 16);
  unsigned char bytes[16] = {};
  if (end - line >= 16) {
    std::memcpy(bytes, line, 16);
  } else {
    std::memcpy(bytes, line, static_cast<std::size_t>(end - line));
  }
  std::uint64_t word[2] = {0, 0};
  for (std::size_t i = 0; i < 8; ++i) {
    word[0] = word[0] << 8 | fold[bytes[i]];
    word[1] = word[1] << 8 | fold[bytes[8 + i]];
  }
  // Bytes past the line's end count as 0.
  if (n < 8) {
    word[0] &= n ? ~std::uint64_t{0} << (64 - 8 * n) : 0;
    word[1] = 0;
  } else if (n < 16) {
    word[1] &= n > 8 ? ~std::uint64_t{0} << (128 - 8 * n) : 0;
  }
  const auto size = std::min<std::size_t>(static_cast<std::size_t>(next - line), (1u << 24) - 1);
  const Ref ref{word[0], word[1], std::uint64_t(line - base) << 24 | size};
  line = next;
  return ref;
}

bool before(const Ref& a, const Ref& b) {
  if (a.high != b.high) return a.high < b.high;
  if (a.low != b.low) return a.low < b.low;
  return a.place < b.place;
}

unsigned byte_of(const Ref& r, int digit) {
  return static_cast<unsigned>(
      (digit < 8 ? r.high >> (56 - 8 * digit) : r.low >> (120 - 8 * digit)) & 0xFF);
}

// Stable MSD radix sort from key byte `digit` on.
void radix(Ref* a, Ref* scratch, std::size_t n, int digit) {
  if (n < 64 || digit == 16) {
    std::sort(a, a + n, before);
    return;
  }
  std::array<std::size_t, 256> count{};
  for (std::size_t i = 0; i < n; ++i) ++count[byte_of(a[i], digit)];
  std::array<std::size_t, 256> next{};
  for (unsigned b = 1; b < 256; ++b) next[b] = next[b - 1] + count[b - 1];
  for (std::size_t i = 0; i < n; ++i) scratch[next[byte_of(a[i], digit)]++] = a[i];
  std::copy(scratch, scratch + n, a);
  for (unsigned b = 0; b < 256; ++b) {
    if (count[b] > 1) radix(a + next[b] - count[b], scratch, count[b], digit + 1);
  }
}

constexpr std::size_t buckets = std::size_t{1} << 16;

template <class F, class G>
void both(F f, G g) {
  std::thread other(g);
  f();
  other.join();
}

}  // namespace

int main() {
  const Input input = read_all();
  const char* const begin = input.data;
  const char* const end = begin + input.size;
  const char* middle = begin + input.size / 2;
  if (middle != end) middle = after(middle, end);

  std::vector<std::size_t> count[2] = {std::vector<std::size_t>(buckets),
                                       std::vector<std::size_t>(buckets)};
  const auto count_half = [&](int h, const char* line, const char* to) {
    while (line != to) {
      // Only the key's first two bytes, where the line has them.
      const char* const next = after(line, end);
      const std::size_t n = static_cast<std::size_t>(next - line) - (next[-1] == '\n');
      const unsigned first = n > 0 ? fold[static_cast<unsigned char>(line[0])] : 0;
      ++count[h][first << 8 | (n > 1 ? fold[static_cast<unsigned char>(line[1])] : 0)];
      line = next;
    }
  };
  both([&] { count_half(0, begin, middle); }, [&] { count_half(1, middle, end); });
  std::vector<std::size_t> next[2] = {std::vector<std::size_t>(buckets),
                                      std::vector<std::size_t>(buckets)};
  std::vector<std::size_t> ends(buckets);
  std::size_t total = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    next[0][b] = total;
    next[1][b] = total + count[0][b];
    total += count[0][b] + count[1][b];
    ends[b] = total;
  }
  std::vector<Ref> table(total);
  const auto place_half = [&](int h, const char* line, const char* to) {
    while (line != to) {
      const Ref ref = key_of(begin, line, end);
      table[next[h][ref.high >> 48]++] = ref;
    }
  };
  both([&] { place_half(0, begin, middle); }, [&] { place_half(1, middle, end); });

  std::size_t split = 0;
  while (split < buckets && ends[split] < total / 2) ++split;
  const auto sort_buckets = [&](std::size_t from, std::size_t to) {
    std::vector<Ref> scratch;
    for (std::size_t b = from; b < to; ++b) {
      const std::size_t start = b ? ends[b - 1] : 0;
      const std::size_t n = ends[b] - start;
      if (n < 2) continue;
      if (scratch.size() < n) scratch.resize(n);
      radix(table.data() + start, scratch.data(), n, 2);
    }
  };
  both([&] { sort_buckets(0, split); }, [&] { sort_buckets(split, buckets); });

  constexpr std::size_t buffer_size = std::size_t{1} << 20;
  std::vector<char> buffer(buffer_size);
  std::size_t used = 0;
  const auto put = [&](const char* p, std::size_t n) {
    if (n > buffer_size - used) {
      std::fwrite(buffer.data(), 1, used, stdout);
      used = 0;
      if (n > buffer_size) {
        std::fwrite(p, 1, n, stdout);
        return;
      }
    }
    std::memcpy(buffer.data() + used, p, n);
    used += n;
  };
  for (const Ref& r : table) {
    const char* line = begin + (r.place >> 24);
    std::size_t n = r.place & ((1u << 24) - 1);
    if (n == (1u << 24) - 1) n = static_cast<std::size_t>(after(line, end) - line);
    put(line, n);
    if (line[n - 1] != '\n') put("\n", 1);
  }
  std::fwrite(buffer.data(), 1, used, stdout);
  return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
