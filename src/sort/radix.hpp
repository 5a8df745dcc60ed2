// Stable MSD radix passes, a byte at a time, over anything that carries two key chunks
// (`high`, `low`) and its place in the input (`place`), with a comparison sort for small
// runs. Runs whose chunks tie and whose keys go on are handed to `deeper`.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace a_sort {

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

inline constexpr Digit top_digit{0, 55};

// The digit whose top bit is the highest at which refs differ, where `high` and `low` have
// a bit set wherever any differ from the first, the bits above equal (so a pass splits on
// eight bits that can differ, not on a byte's few). Not both may be 0.
inline Digit first_differing(std::uint64_t high, std::uint64_t low) {
  const std::uint64_t differ = high != 0 ? high : low;
  const int top = static_cast<int>(std::bit_width(differ)) - 1;
  return {high != 0 ? 0 : 1, std::max(top - 7, 0)};
}

// Buckets smaller than this are finished by a comparison sort, which is cheaper there than
// another pass over 256 digits.
inline constexpr std::size_t radix_minimum = 32;

template <class Ref>
bool same_chunks(const Ref& a, const Ref& b) {
  return a.high == b.high && a.low == b.low;
}

template <class Ref>
bool chunks_before(const Ref& a, const Ref& b) {
  return a.high < b.high || (a.high == b.high && a.low < b.low);
}

// Sorts a few refs (below radix_minimum) that are in input order: an insertion sort by
// their chunks, stable, so ties stay in input order.
template <class Ref, class Deeper>
void comparison_sort(Ref* a, std::size_t n, Deeper& deeper) {
  for (std::size_t i = 1; i < n; ++i) {
    if (!chunks_before(a[i], a[i - 1])) continue;
    const Ref r = a[i];
    std::size_t j = i;
    do {
      a[j] = a[j - 1];
      --j;
    } while (j > 0 && chunks_before(r, a[j - 1]));
    a[j] = r;
  }
  // Runs of equal chunks are in input order now; those whose keys go on need more.
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && same_chunks(a[j], a[i])) ++j;
    if (j - i > 1 && (a[i].low & 1)) deeper(a + i, j - i);
    i = j;
  }
}

namespace detail {

// One level of the radix sort: the refs lie in `from`, and end sorted in `home`, which is
// `from` or `spare`. Each pass scatters into the other array, where the next level goes on
// from, so a ref is copied once per pass and once more only where its run ends away from
// home. `deeper` is always handed runs in their home.
template <class Ref, class Deeper>
void radix_level(Ref* from, Ref* spare, Ref* home, std::size_t n, Digit digit, Deeper& deeper) {
  const auto go_home = [&](std::size_t at, std::size_t m) {
    if (from != home) std::copy(from + at, from + at + m, home + at);
  };
  for (;;) {
    if (n < radix_minimum) {
      go_home(0, n);
      return comparison_sort(home, n, deeper);
    }
    std::array<std::size_t, 256> count{};
    for (std::size_t i = 0; i < n; ++i) ++count[digit.of(from[i])];
    if (count[digit.of(from[0])] == n) {
      // All in one bucket: which bits differ anywhere tells the first digit at which any
      // do, so a long shared prefix costs one more pass, not one a digit.
      std::uint64_t high = 0;
      std::uint64_t low = 0;
      for (std::size_t i = 0; i < n; ++i) {
        high |= from[i].high ^ from[0].high;
        low |= from[i].low ^ from[0].low;
      }
      if (high == 0 && low == 0) {
        go_home(0, n);
        if (home[0].low & 1) deeper(home, n);
        return;
      }
      digit = first_differing(high, low);
      continue;
    }
    std::array<std::size_t, 256> next;
    next[0] = 0;
    for (unsigned b = 1; b < 256; ++b) next[b] = next[b - 1] + count[b - 1];
    for (std::size_t i = 0; i < n; ++i) spare[next[digit.of(from[i])]++] = from[i];
    // The buckets in order, found from their refs: only those that hold any are visited.
    for (std::size_t at = 0; at < n;) {
      const std::size_t m = count[digit.of(spare[at])];
      if (m > 1 && !digit.last()) {
        radix_level(spare + at, from + at, home + at, m, digit.next(), deeper);
      } else {
        if (spare != home) std::copy(spare + at, spare + at + m, home + at);
        if (m > 1 && (home[at].low & 1)) deeper(home + at, m);
      }
      at += m;
    }
    return;
  }
}

}  // namespace detail

// MSD radix sort, a byte at a time, of refs that agree on every digit before `digit`. Each
// pass is a stable counting sort between `a` and `scratch` (as long as `a`), so refs with
// equal chunks stay in the order they came in, which is input order.
template <class Ref, class Deeper>
void radix_sort(Ref* a, Ref* scratch, std::size_t n, Digit digit, Deeper& deeper) {
  detail::radix_level(a, scratch, a, n, digit, deeper);
}

}  // namespace a_sort
