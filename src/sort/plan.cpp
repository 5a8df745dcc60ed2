#include "sort/plan.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/threads.hpp"
#include "sort/radix.hpp"
#include "sort/ties.hpp"

namespace a_sort {
namespace {

// Lines go into buckets by the first two symbols of their keys.
constexpr std::size_t buckets = std::size_t{key_symbols} * key_symbols;
using BucketCounts = std::vector<std::size_t>;

// How many lines of [line, end) fall into each bucket; `of` gets each line's bucket.
BucketCounts count_buckets(const Lines& lines, const char* line, const char* end,
                           std::vector<std::uint16_t>& of) {
  static_assert(buckets <= 0x10000);
  BucketCounts count(buckets);
  while (line != end) {
    KeyReader key = lines.key(line);
    const unsigned b = key.next_pair();
    ++count[b];
    of.push_back(static_cast<std::uint16_t>(b));
    line = lines.after(key.position());
  }
  return count;
}

// Puts the place of each line of [line, end) at next[its bucket]++ in `places`, its bucket
// as counted. The chunks are read bucket by bucket as it is sorted, so the table of the
// whole input holds 8 bytes a line rather than a LineRef.
void index_lines(const Lines& lines, const char* line, const char* end,
                 const std::vector<std::uint16_t>& of, BucketCounts& next, PlaceTable& places) {
  for (std::size_t i = 0; line != end; ++i) {
    const char* const after = lines.after(line);
    places[next[of[i]]++] = lines.place(static_cast<std::size_t>(line - lines.begin()),
                                        static_cast<std::size_t>(after - line));
    line = after;
  }
}

// The first digit the lines of bucket b can differ in: their first chunks lie between the
// pair's first and last, so the bits above the highest these two differ in are the same.
Digit first_open_digit(std::size_t b) {
  const std::uint64_t first = b * chunk_pair_span;
  const int top = static_cast<int>(std::bit_width(first ^ (first + chunk_pair_span - 1))) - 1;
  Digit digit = top_digit;
  while (digit.word == 0 && digit.shift > top) digit = digit.next();
  return digit;
}

// Sorts buckets [from, to) of `places` but `skip`; bucket b ends at ends[b]. With `both`,
// the bucket's chunks and its long runs of ties may take the second thread too. The ties
// past the chunks take at most `tie_room` bytes.
void sort_buckets(const Lines& lines, PlaceTable& places, const BucketCounts& ends,
                  std::size_t tie_room, std::size_t from, std::size_t to,
                  std::size_t skip = buckets, bool both = false) {
  const auto start = [&](std::size_t b) { return b ? ends[b - 1] : 0; };
  std::size_t largest = 0;
  for (std::size_t b = from; b < to; ++b) {
    if (b != skip) largest = std::max(largest, ends[b] - start(b));
  }
  LineTable refs(largest);
  LineTable scratch(largest);
  DeepSort deeper(lines, both, tie_room);
  for (std::size_t b = from; b < to; ++b) {
    const std::size_t n = ends[b] - start(b);
    if (n < 2 || b == skip) continue;
    std::uint64_t* const bucket = places.data() + start(b);
    // The bucket's lines lie all over the input: ask for the next ones early.
    const auto read = [&](std::size_t at, std::size_t to_line) {
      constexpr std::size_t ahead = 16;
      for (std::size_t i = at; i < to_line; ++i) {
        if (i + ahead < to_line) {
          // The walk may look at a chunk's worth of bytes at once, across two cache lines.
          const char* const next = lines.start(LineRef{0, 0, bucket[i + ahead]});
          prefetch(next);
          prefetch(next + key_walk_reach - 1);
        }
        KeyReader key = lines.key(lines.start(LineRef{0, 0, bucket[i]}));
        refs[i].place = bucket[i];
        read_chunks(key, refs[i].high, refs[i].low);
      }
    };
    if (both && n >= parallel_lines_minimum) {
      run_both([&] { read(0, n / 2); }, [&] { read(n / 2, n); });
    } else {
      read(0, n);
    }
    radix_sort(refs.data(), scratch.data(), n, first_open_digit(b), deeper);
    for (std::size_t i = 0; i < n; ++i) bucket[i] = refs[i].place;
  }
}

// The bucket that holds more than 3/5 of the lines, or `buckets`.
std::size_t dominant_bucket(const BucketCounts& ends) {
  const std::size_t total = ends.back();
  for (std::size_t b = 0; b < buckets; ++b) {
    if ((ends[b] - (b ? ends[b - 1] : 0)) * 5 > total * 3) return b;
  }
  return buckets;
}

// Below this much input the lines are radix sorted as one bucket: the tables of all buckets
// cost more than such an input's sort (a block of a run can be this small, and a fuzzer's
// inputs are).
constexpr std::size_t few_lines_bytes = std::size_t{2} << 10;

PlaceTable sort_few(const Lines& lines, std::size_t tie_room) {
  LineTable refs;
  for (const char* line = lines.begin(); line != lines.end();) {
    refs.push_back(lines.first_chunks(line, line));
  }
  LineTable scratch(refs.size());
  DeepSort deeper(lines, false, tie_room);
  radix_sort(refs.data(), scratch.data(), refs.size(), top_digit, deeper);
  PlaceTable table(refs.size());
  for (std::size_t i = 0; i < refs.size(); ++i) table[i] = refs[i].place;
  return table;
}

}  // namespace

PlaceTable sort_all(const Lines& lines, std::size_t tie_room) {
  if (lines.bytes().size() < few_lines_bytes) return sort_few(lines, tie_room);
  // The work is split in two, each half on a thread of its own where there are threads and
  // the input is large: the input at a line end for counting and indexing, the buckets at
  // half the lines for sorting. The first half's lines of a bucket go before the second's, so
  // input order holds.
  const char* const begin = lines.begin();
  const char* const end = lines.end();
  const std::size_t size = lines.bytes().size();
  const bool parallel = size >= parallel_minimum;
  const char* const middle = parallel ? lines.after(begin + size / 2) : end;

  BucketCounts first_count;
  BucketCounts second_count;
  std::vector<std::uint16_t> first_of;
  std::vector<std::uint16_t> second_of;
  run_both([&] { first_count = count_buckets(lines, begin, middle, first_of); },
           [&] { second_count = count_buckets(lines, middle, end, second_of); }, parallel);
  BucketCounts first_next(buckets);
  BucketCounts second_next(buckets);
  BucketCounts ends(buckets);
  std::size_t total = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    first_next[b] = total;
    second_next[b] = total + first_count[b];
    total += first_count[b] + second_count[b];
    ends[b] = total;
  }
  PlaceTable table(total);
  run_both([&] { index_lines(lines, begin, middle, first_of, first_next, table); },
           [&] { index_lines(lines, middle, end, second_of, second_next, table); }, parallel);
  first_of = {};
  second_of = {};

  if (!parallel) {
    sort_buckets(lines, table, ends, tie_room, 0, buckets);
    return table;
  }
  // The buckets split at half the lines, each half sorted on a thread. A bucket that holds
  // most lines would leave one thread idle: the others are split instead, and it is sorted
  // after them with both threads at hand for its long runs of ties.
  const std::size_t big = dominant_bucket(ends);
  const std::size_t big_lines = big == buckets ? 0 : ends[big] - (big ? ends[big - 1] : 0);
  const std::size_t half = (total - big_lines) / 2;
  std::size_t split = 0;
  while (split < buckets && ends[split] - (split >= big ? big_lines : 0) < half) ++split;
  // The two halves share the room for ties; the dominant bucket has it to itself.
  run_both([&] { sort_buckets(lines, table, ends, tie_room / 2, 0, split, big); },
           [&] { sort_buckets(lines, table, ends, tie_room / 2, split, buckets, big); }, parallel);
  if (big != buckets) sort_buckets(lines, table, ends, tie_room, big, big + 1, buckets, true);
  return table;
}

}  // namespace a_sort
