#include "lines.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "collation.hpp"

namespace a_sort {
namespace {

LineEnd line_end(bool cr_lf) { return cr_lf ? LineEnd::cr_lf : LineEnd::lf; }

// The next two chunks of a key; the second is 0 when the key ends in the first.
void read_chunks(KeyReader& key, std::uint64_t& high, std::uint64_t& low) {
  high = key.next_chunk();
  low = (high & 1) ? key.next_chunk() : 0;
}

// A line whose first key chunks tie with others', with a reader where its key goes on.
struct DeepRef {
  std::uint64_t high;
  std::uint64_t low;
  std::uint64_t place;
  KeyReader rest;
};

// A radix digit: a byte of `high` or of `low` (word 0 or 1) from `shift` up. A chunk's top
// bit is always 0, so each word is taken from bit 55 down; the last byte of a word overlaps
// the one before, which is harmless since those bits are equal in a bucket by then.
struct Digit {
  int word;
  int shift;

  template <class Ref>
  unsigned of(const Ref& r) const {
    return static_cast<unsigned>((word == 0 ? r.high : r.low) >> shift) & 0xFFu;
  }
  bool last() const { return word == 1 && shift == 0; }
  Digit next() const {
    if (shift > 8) return {word, shift - 8};
    if (shift > 0) return {word, 0};
    return {1, 55};
  }
};

constexpr Digit top_digit{0, 55};

// Buckets smaller than this are finished by a comparison sort, which is cheaper there than
// another pass over 256 digits.
constexpr std::size_t radix_minimum = 128;

struct Before {
  template <class Ref>
  bool operator()(const Ref& a, const Ref& b) const {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.place < b.place;
  }
};

struct ByPlace {
  template <class Ref>
  bool operator()(const Ref& a, const Ref& b) const {
    return a.place < b.place;
  }
};

template <class Ref>
bool same_chunks(const Ref& a, const Ref& b) {
  return a.high == b.high && a.low == b.low;
}

// Refs with equal chunks, put in input order; or, when their keys go on past the chunks
// (the low bit of `low`), handed to `deeper` to be ordered by the rest of their keys.
template <class Ref, class Deeper>
void settle_tie(Ref* a, std::size_t n, Deeper& deeper) {
  if (a[0].low & 1) return deeper(a, n);
  if (!std::is_sorted(a, a + n, ByPlace{})) std::sort(a, a + n, ByPlace{});
}

template <class Ref, class Deeper>
void comparison_sort(Ref* a, std::size_t n, Deeper& deeper) {
  std::sort(a, a + n, Before{});
  // Runs of equal chunks are in input order now; those whose keys go on need more.
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && same_chunks(a[j], a[i])) ++j;
    if (j - i > 1 && (a[i].low & 1)) deeper(a + i, j - i);
    i = j;
  }
}

// In-place MSD radix sort, a byte at a time (American flag sort), of refs that agree on
// every digit before `digit`. It moves refs unstably; input order among equal chunks is
// restored by place.
template <class Ref, class Deeper>
void radix_sort(Ref* a, std::size_t n, Digit digit, Deeper& deeper) {
  for (;;) {
    if (n < radix_minimum) return comparison_sort(a, n, deeper);
    std::array<std::size_t, 256> count{};
    for (std::size_t i = 0; i < n; ++i) ++count[digit.of(a[i])];
    if (count[digit.of(a[0])] == n) {  // one bucket: nothing to move at this digit
      if (digit.last()) return settle_tie(a, n, deeper);
      digit = digit.next();
      continue;
    }
    std::array<std::size_t, 256> next{};
    std::array<std::size_t, 256> end{};
    std::size_t sum = 0;
    for (unsigned b = 0; b < 256; ++b) {
      next[b] = sum;
      sum += count[b];
      end[b] = sum;
    }
    for (unsigned b = 0; b < 256; ++b) {
      while (next[b] < end[b]) {
        Ref v = a[next[b]];
        for (unsigned d = digit.of(v); d != b; d = digit.of(v)) std::swap(v, a[next[d]++]);
        a[next[b]++] = v;
      }
    }
    for (unsigned b = 0; b < 256; ++b) {
      if (count[b] < 2) continue;
      Ref* bucket = a + (end[b] - count[b]);
      if (digit.last()) {
        settle_tie(bucket, count[b], deeper);
      } else {
        radix_sort(bucket, count[b], digit.next(), deeper);
      }
    }
    return;
  }
}

// Orders refs whose keys agree so far by the rest of their keys. Ties that go on are kept
// on a list of their own rather than in nested calls, so keys of any length use no stack.
void sort_deep(DeepRef* a, std::size_t n) {
  std::vector<std::pair<DeepRef*, std::size_t>> pending{{a, n}};
  const auto deeper = [&](DeepRef* run, std::size_t m) { pending.emplace_back(run, m); };
  while (!pending.empty()) {
    const auto [run, m] = pending.back();
    pending.pop_back();
    for (std::size_t i = 0; i < m; ++i) read_chunks(run[i].rest, run[i].high, run[i].low);
    radix_sort(run, m, top_digit, deeper);
  }
}

// The first pass is a stable counting sort on the top 12 bits into a second table: it
// streams through memory and leaves buckets small enough for the cache, where the radix
// sort goes on in place.
constexpr int first_shift = 51;
constexpr std::size_t first_buckets = std::size_t{1} << 12;

template <class Deeper>
void sort_all(std::vector<LineRef>& lines, Deeper& deeper) {
  if (lines.size() < first_buckets)
    return radix_sort(lines.data(), lines.size(), top_digit, deeper);
  const auto bucket = [](const LineRef& line) {
    return static_cast<std::size_t>(line.high >> first_shift) & (first_buckets - 1);
  };
  std::vector<std::size_t> next(first_buckets + 1);
  for (const LineRef& line : lines) ++next[bucket(line) + 1];
  for (std::size_t b = 1; b <= first_buckets; ++b) next[b] += next[b - 1];
  {
    std::vector<LineRef> spread(lines.size());
    for (const LineRef& line : lines) spread[next[bucket(line)]++] = line;
    lines.swap(spread);
  }
  // next[b] is now where bucket b ends.
  for (std::size_t b = 0, from = 0; b < first_buckets; from = next[b], ++b) {
    const std::size_t n = next[b] - from;
    if (n > 1) radix_sort(lines.data() + from, n, Digit{0, first_shift - 8}, deeper);
  }
}

}  // namespace

std::string_view raw_line(std::string_view input, std::size_t start) {
  const char* begin = input.data() + start;
  const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', input.size() - start));
  return {begin, lf ? static_cast<std::size_t>(lf - begin) + 1 : input.size() - start};
}

std::string_view raw_line(std::string_view input, const LineRef& line) {
  const std::size_t size = line.place & LineRef::long_line;
  if (size == LineRef::long_line) return raw_line(input, line.start());
  return input.substr(line.start(), size);
}

std::vector<LineRef> index_lines(std::string_view input, bool cr_lf) {
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  // Counting first lets the table be allocated once, at its final size.
  std::size_t count = 0;
  for (const char* p = begin; p != end; ++count) {
    const auto* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    p = lf ? lf + 1 : end;
  }
  std::vector<LineRef> lines(count);
  LineRef* ref = lines.data();
  for (const char* line = begin; line != end; ++ref) {
    KeyReader key(line, end, line_end(cr_lf));
    read_chunks(key, ref->high, ref->low);
    // The key walk stops at the latest on the line's LF; look for it from there.
    const char* from = key.position();
    const auto* lf =
        static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    const char* next = lf ? lf + 1 : end;
    const auto size =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(next - line), LineRef::long_line);
    ref->place = static_cast<std::uint64_t>(line - begin) << LineRef::size_bits | size;
    line = next;
  }
  return lines;
}

void sort_lines(std::string_view input, std::vector<LineRef>& lines, bool cr_lf) {
  std::vector<DeepRef> deep;
  const char* const end = input.data() + input.size();
  const auto deeper = [&](LineRef* run, std::size_t n) {
    deep.clear();
    deep.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      KeyReader rest(input.data() + run[i].start(), end, line_end(cr_lf));
      DeepRef ref{0, 0, run[i].place, rest};
      read_chunks(ref.rest, ref.high, ref.low);  // the chunks already known, skipped
      deep.push_back(ref);
    }
    sort_deep(deep.data(), n);
    for (std::size_t i = 0; i < n; ++i) run[i].place = deep[i].place;
  };
  sort_all(lines, deeper);
}

std::string_view missing_line_end(std::string_view input, bool cr_lf) {
  const std::string_view first = raw_line(input, 0);
  const bool first_cr_lf =
      cr_lf && first.size() >= 2 && first.back() == '\n' && first[first.size() - 2] == '\r';
  return first_cr_lf ? "\r\n" : "\n";
}

}  // namespace a_sort
