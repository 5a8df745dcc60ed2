#include "sort/plan.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

#include "platform.hpp"
#include "sort/radix.hpp"
#include "sort/ties.hpp"

namespace a_sort {
namespace {

// Lines go into buckets by the first two symbols of their keys.
constexpr std::size_t buckets = std::size_t{key_symbols} * key_symbols;
using BucketCounts = std::vector<std::size_t>;

// How many lines of [line, end) fall into each bucket.
BucketCounts count_buckets(const Lines& lines, const char* line, const char* end) {
  BucketCounts count(buckets);
  while (line != end) {
    KeyReader key = lines.key(line);
    ++count[key.next_pair()];
    line = lines.after(key.position());
  }
  return count;
}

// Puts each line of [line, end) at next[its bucket]++ in `table`.
void index_lines(const Lines& lines, const char* line, const char* end, BucketCounts& next,
                 LineTable& table) {
  while (line != end) {
    const LineRef ref = lines.first_chunks(line, line);
    table[next[chunk_pair(ref.high)]++] = ref;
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

// Sorts buckets [from, to) of `table` but `skip`; bucket b ends at ends[b]. With `both`, a
// long run of ties may take the second thread too.
void sort_buckets(const Lines& lines, LineTable& table, const BucketCounts& ends, std::size_t from,
                  std::size_t to, std::size_t skip = buckets, bool both = false) {
  const auto start = [&](std::size_t b) { return b ? ends[b - 1] : 0; };
  std::size_t largest = 0;
  for (std::size_t b = from; b < to; ++b) {
    if (b != skip) largest = std::max(largest, ends[b] - start(b));
  }
  LineTable scratch(largest);
  DeepSort deeper(lines, both);
  for (std::size_t b = from; b < to; ++b) {
    const std::size_t n = ends[b] - start(b);
    if (n > 1 && b != skip) {
      radix_sort(table.data() + start(b), scratch.data(), n, first_open_digit(b), deeper);
    }
  }
}

// Below this much input a second thread costs more than it saves.
constexpr std::size_t parallel_minimum = std::size_t{1} << 20;

// The bucket that holds more than 3/5 of the lines, or `buckets`.
std::size_t dominant_bucket(const BucketCounts& ends) {
  const std::size_t total = ends.back();
  for (std::size_t b = 0; b < buckets; ++b) {
    if ((ends[b] - (b ? ends[b - 1] : 0)) * 5 > total * 3) return b;
  }
  return buckets;
}

}  // namespace

LineTable sort_all(const Lines& lines) {
  // The work is split in two, each half on a thread of its own where there are threads: the
  // input at a line end for counting and indexing, the buckets at half the lines for
  // sorting. The first half's lines of a bucket go before the second's, so input order holds.
  const char* const begin = lines.begin();
  const char* const end = lines.end();
  const std::size_t size = lines.bytes().size();
  const bool parallel = size >= parallel_minimum;
  const char* const middle = parallel ? lines.after(begin + size / 2) : end;

  BucketCounts first_count;
  BucketCounts second_count;
  run_both([&] { first_count = count_buckets(lines, begin, middle); },
           [&] { second_count = count_buckets(lines, middle, end); });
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
  LineTable table(total);
  run_both([&] { index_lines(lines, begin, middle, first_next, table); },
           [&] { index_lines(lines, middle, end, second_next, table); });

  if (!parallel) {
    sort_buckets(lines, table, ends, 0, buckets);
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
  run_both([&] { sort_buckets(lines, table, ends, 0, split, big); },
           [&] { sort_buckets(lines, table, ends, split, buckets, big); });
  if (big != buckets) sort_buckets(lines, table, ends, big, big + 1, buckets, true);
  return table;
}

}  // namespace a_sort
