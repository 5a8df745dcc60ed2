#include "sort/plan.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "facts/line_feeds.hpp"
#include "platform/parts.hpp"
#include "platform/system.hpp"
#include "platform/threads.hpp"
#include "sort/radix.hpp"
#include "sort/ties.hpp"

namespace a_sort {
namespace {

constexpr std::size_t buckets = key_buckets;
// How many chunks share their first three symbols, those of bucket b from b × bucket_span up.
constexpr std::uint64_t bucket_span = chunk_pair_span / key_symbols;
static_assert(bucket_span * key_symbols == chunk_pair_span);
// Tables of a count for each bucket, zeroed: large enough that zeroing them is worth
// sparing.
using BucketCounts = std::vector<std::size_t, Zeroed<std::size_t>>;

// How many lines [from, to) may hold, as its first bytes promise, a little more. The threads
// count at once, and a table that grows is moved: each move maps and unmaps memory, which
// holds up every other thread's page faults meanwhile.
std::size_t expected_lines(const char* from, const char* to) {
  constexpr std::size_t sample = std::size_t{1} << 16;
  const auto size = static_cast<std::size_t>(to - from);
  const std::size_t ends = count_line_ends({from, std::min(size, sample)}) + 1;
  if (size <= sample) return ends;
  // At most as many as lines of eight bytes: a part whose first lines are much shorter than
  // the rest must not take room it never uses.
  const std::size_t expected = size / sample * ends;
  return std::min(expected + expected / 8, size / 8);
}

// Calls each(bucket) for each line of [line, end), in order; `other` gets the start of each
// line read in the other encoding than the input's.
template <class Each>
void bucket_lines(const Lines& lines, const char* line, const char* end,
                  std::vector<std::size_t>& other, Each each) {
  static_assert(buckets <= 0x10000);
  while (line != end) {
    const char* const start = line;
    unsigned b = 0;
    if (lines.read_line(line, line, [&](KeyReader& key) { b = key.next_three(); })) {
      other.push_back(static_cast<std::size_t>(start - lines.begin()));
    }
    each(static_cast<std::uint16_t>(b));
  }
}

// How many lines of [line, end) fall into each bucket; `of` gets each line's bucket, and
// `other` the start of each line read in the other encoding than the input's.
BucketCounts count_buckets(const Lines& lines, const char* line, const char* end,
                           std::vector<std::uint16_t>& of, std::vector<std::size_t>& other) {
  of.reserve(expected_lines(line, end));
  BucketCounts count(buckets);
  bucket_lines(lines, line, end, other, [&](std::uint16_t b) {
    ++count[b];
    of.push_back(b);
  });
  return count;
}

// Puts the place of each line of [line, end) at next[its bucket]++ in `places`, its bucket
// as counted. The chunks are read bucket by bucket as it is sorted, so the table of the
// whole input holds 8 bytes a line rather than a LineRef.
void index_lines(const Lines& lines, const char* line, const char* end, const std::uint16_t* of,
                 BucketCounts& next, PlaceTable& places) {
  // The tables' starts held apart from their vectors, which the stores could change.
  const std::uint16_t* bucket = of;
  std::size_t* const slot = next.data();
  std::uint64_t* const place = places.data();
  each_line(line, end, [&](const char* start, const char* after) {
    place[slot[*bucket++]++] = lines.place(static_cast<std::size_t>(start - lines.begin()),
                                           static_cast<std::size_t>(after - start));
  });
}

// The first digit the lines of bucket b can differ in: their first chunks lie between the
// bucket's first and last, so the bits above the highest these two differ in are the same.
Digit first_open_digit(std::size_t b) {
  const std::uint64_t first = b * bucket_span;
  return first_differing(first ^ (first + bucket_span - 1), 0);
}

// Reads the first chunks of the lines whose places are places[from, to) into refs.
void read_refs(const Lines& lines, const std::uint64_t* places, LineRef* refs, std::size_t from,
               std::size_t to) {
  // The lines lie all over the input: ask for the next ones early.
  for (std::size_t i = from; i < to; ++i) {
    if (i + prefetch_ahead < to) {
      // The walk may look at a chunk's worth of bytes at once, across two cache lines.
      const char* const next = lines.start(LineRef{0, 0, places[i + prefetch_ahead]});
      prefetch(next);
      if (lines.end() - next >= static_cast<std::ptrdiff_t>(key_walk_reach)) {
        prefetch(next + key_walk_reach - 1);
      }
    }
    KeyReader key = lines.key(lines.start(LineRef{0, 0, places[i]}));
    refs[i].place = places[i];
    read_chunks(key, refs[i].high, refs[i].low);
  }
}

// One thread's tables for the buckets it sorts, grown to the largest it has had.
struct Desk {
  Desk(const Lines& lines, std::size_t tie_room) : deeper(lines, nullptr, tie_room) {}
  LineTable refs;
  LineTable scratch;
  DeepSort deeper;
  void fit(std::size_t n) {
    if (refs.size() >= n) return;
    refs = LineTable(n);
    scratch = LineTable(n);
    advise_large_pages(refs.data(), n * sizeof(LineRef));
    advise_large_pages(scratch.data(), n * sizeof(LineRef));
  }
};

// Sorts the refs of one bucket level on all of the crew: from `from` (with `spare` as long)
// into `home`, which is one of the two, as detail::radix_level does on one thread. A pass
// counts and scatters in parts; the buckets it makes are shared out, the large ones again
// sorted so, one at a time.
class WideRadix {
 public:
  WideRadix(const Lines& lines, Crew& crew, unsigned parts, std::vector<Desk>& desks,
            std::size_t tie_room)
      : lines_(lines), crew_(crew), parts_(parts), desks_(desks), tie_room_(tie_room) {}

  void sort(LineRef* from, LineRef* spare, LineRef* home, std::size_t n, Digit digit);

 private:
  using Counts = std::array<std::size_t, 256>;

  bool count_level(const LineRef* from, std::size_t n, Digit& digit, std::vector<Counts>& counts,
                   Counts& count);
  void scatter(const LineRef* from, LineRef* spare, std::size_t n, Digit digit, const Counts& start,
               std::vector<Counts>& counts);

  const Lines& lines_;
  Crew& crew_;
  unsigned parts_;
  std::vector<Desk>& desks_;
  std::size_t tie_room_;  // for a run of ties as large as the whole
};

// Counts each part's lines by `digit`, and all of them in `count`; a digit that puts every
// line in one bucket is passed over for the first on which they differ. False where they
// differ on none: one run of ties.
bool WideRadix::count_level(const LineRef* from, std::size_t n, Digit& digit,
                            std::vector<Counts>& counts, Counts& count) {
  std::vector<std::uint64_t> high(parts_);
  std::vector<std::uint64_t> low(parts_);
  for (;;) {
    crew_.each(parts_, [&](unsigned p) {
      Counts c{};
      std::uint64_t h = 0;
      std::uint64_t l = 0;
      for (std::size_t i = Parts(n, parts_).start(p); i < Parts(n, parts_).end(p); ++i) {
        ++c[digit.of(from[i])];
        h |= from[i].high ^ from[0].high;
        l |= from[i].low ^ from[0].low;
      }
      counts[p] = c;
      high[p] = h;
      low[p] = l;
    });
    count = {};
    std::uint64_t h = 0;
    std::uint64_t l = 0;
    for (unsigned p = 0; p < parts_; ++p) {
      for (unsigned b = 0; b < 256; ++b) count[b] += counts[p][b];
      h |= high[p];
      l |= low[p];
    }
    if (count[digit.of(from[0])] < n) return true;
    if (h == 0 && l == 0) return false;
    digit = first_differing(h, l);
  }
}

// Each part scatters its lines, as `counts` has them, from `from` into `spare` after those
// of the parts before it: stable. The buckets start at `start`.
void WideRadix::scatter(const LineRef* from, LineRef* spare, std::size_t n, Digit digit,
                        const Counts& start, std::vector<Counts>& counts) {
  Counts at = start;
  for (unsigned p = 0; p < parts_; ++p) {
    const Counts mine = counts[p];
    counts[p] = at;
    for (unsigned b = 0; b < 256; ++b) at[b] += mine[b];
  }
  crew_.each(parts_, [&](unsigned p) {
    Counts& next = counts[p];
    for (std::size_t i = Parts(n, parts_).start(p); i < Parts(n, parts_).end(p); ++i) {
      spare[next[digit.of(from[i])]++] = from[i];
    }
  });
}

void WideRadix::sort(LineRef* from, LineRef* spare, LineRef* home, std::size_t n, Digit digit) {
  if (n < parallel_lines_minimum)
    return detail::radix_level(from, spare, home, n, digit, desks_[0].deeper);
  std::vector<Counts> counts(parts_);
  Counts count{};
  if (!count_level(from, n, digit, counts, count)) {
    // One run of ties: the deep sort shares its line by line work out itself.
    if (from != home) std::copy(from, from + n, home);
    if (home[0].low & 1) DeepSort(lines_, &crew_, tie_room_)(home, n);
    return;
  }
  Counts start{};
  for (unsigned b = 1; b < 256; ++b) start[b] = start[b - 1] + count[b - 1];
  scatter(from, spare, n, digit, start, counts);
  const auto finish = [&](unsigned b, DeepSort& deeper) {
    const std::size_t at = start[b];
    if (count[b] > 1 && !digit.last()) {
      return detail::radix_level(spare + at, from + at, home + at, count[b], digit.next(), deeper);
    }
    if (spare != home) std::copy(spare + at, spare + at + count[b], home + at);
    if (count[b] > 1 && (home[at].low & 1)) deeper(home + at, count[b]);
  };
  const std::size_t large = std::max(parallel_lines_minimum, n / (4 * parts_));
  crew_.share(256, parts_, [&](std::size_t b, unsigned p) {
    if (count[b] != 0 && (count[b] <= large || digit.last()))
      finish(static_cast<unsigned>(b), desks_[p].deeper);
  });
  for (unsigned b = 0; b < 256; ++b) {
    if (count[b] > large && !digit.last())
      sort(spare + start[b], from + start[b], home + start[b], count[b], digit.next());
  }
}

// Below this much input the lines are radix sorted as one bucket: the tables of all buckets
// cost more than such an input's sort (a block of a run can be this small, and a fuzzer's
// inputs are).
constexpr std::size_t few_lines_bytes = std::size_t{2} << 10;

PlaceTable sort_few(const Lines& input_lines, std::size_t tie_room) {
  LineTable refs;
  std::vector<std::size_t> other;
  for (const char* line = input_lines.begin(); line != input_lines.end();) {
    bool in_other = false;
    refs.push_back(input_lines.first_chunks(line, line, in_other));
    if (in_other)
      other.push_back(
          static_cast<std::size_t>(input_lines.start(refs.back()) - input_lines.begin()));
  }
  const Lines lines = input_lines.reading_other_encoding_at(std::move(other));
  LineTable scratch(refs.size());
  DeepSort deeper(lines, nullptr, tie_room);
  radix_sort(refs.data(), scratch.data(), refs.size(), top_digit, deeper);
  PlaceTable table(refs.size());
  for (std::size_t i = 0; i < refs.size(); ++i) table[i] = refs[i].place;
  return table;
}

// [from, lines.end()) cut at line ends into as many parts as it has room for, at most `most`.
std::vector<const char*> cut_into_parts(const Lines& lines, const char* from, unsigned most) {
  const Parts parts = Parts::of(static_cast<std::size_t>(lines.end() - from), part_minimum, most);
  std::vector<const char*> bounds{from};
  for (unsigned i = 1; i < parts.count(); ++i) {
    bounds.push_back(std::max(bounds.back(), lines.after(from + parts.start(i))));
  }
  bounds.push_back(lines.end());
  return bounds;
}

// The first pass over an input cut at line ends into parts: where each starts, how many of
// its lines fall into each bucket, and where its lines' buckets are.
struct FirstPass {
  std::vector<const char*> bounds;
  std::vector<BucketCounts> counts;
  std::vector<const std::uint16_t*> of;
  std::vector<std::vector<std::uint16_t>> own;  // the buckets, when not in a Counted
  std::vector<std::size_t> other;               // where the lines read in the other encoding start
  unsigned parts() const { return static_cast<unsigned>(bounds.size() - 1); }
};

FirstPass count_parts(const Lines& lines, Crew& crew) {
  FirstPass pass;
  pass.bounds = input_parts(lines, crew.size());
  const unsigned parts = pass.parts();
  pass.counts.resize(parts);
  pass.own.resize(parts);
  std::vector<std::vector<std::size_t>> other(parts);
  crew.each(parts, [&](unsigned p) {
    pass.counts[p] =
        count_buckets(lines, pass.bounds[p], pass.bounds[p + 1], pass.own[p], other[p]);
  });
  for (unsigned p = 0; p < parts; ++p) {
    pass.of.push_back(pass.own[p].data());
    pass.other.insert(pass.other.end(), other[p].begin(), other[p].end());
  }
  return pass;
}

// The first pass given in `counted` for the lines it covers, made on every thread for the
// rest, and cut into parts at the places it gives.
FirstPass count_rest(const Lines& lines, Crew& crew, Counted& counted) {
  const char* const from = lines.begin() + counted.counted;
  if (from != lines.end()) {
    const std::vector<const char*> rest = cut_into_parts(lines, from, crew.size());
    const auto parts = static_cast<unsigned>(rest.size() - 1);
    std::vector<std::vector<std::uint16_t>> of(parts);
    std::vector<std::vector<std::size_t>> other(parts);
    crew.each(parts, [&](unsigned p) {
      of[p].reserve(expected_lines(rest[p], rest[p + 1]));
      bucket_lines(lines, rest[p], rest[p + 1], other[p],
                   [&](std::uint16_t b) { of[p].push_back(b); });
    });
    for (unsigned p = 0; p < parts; ++p) {
      counted.of.insert(counted.of.end(), of[p].begin(), of[p].end());
      counted.other.insert(counted.other.end(), other[p].begin(), other[p].end());
      counted.cuts.emplace_back(counted.of.size(),
                                static_cast<std::size_t>(rest[p + 1] - lines.begin()));
    }
    counted.counted = lines.bytes().size();
  }
  FirstPass pass;
  const Parts split = Parts::of(lines.bytes().size(), part_minimum, crew.size());
  const unsigned parts = split.count();
  std::vector<std::pair<std::size_t, std::size_t>> cuts{counted.cuts.front()};
  for (unsigned p = 1; p < parts; ++p) {
    const auto cut = std::lower_bound(
        counted.cuts.begin(), counted.cuts.end(), split.start(p),
        [](const std::pair<std::size_t, std::size_t>& c, std::size_t at) { return c.second < at; });
    cuts.push_back(std::max(cuts.back(), *cut));
  }
  cuts.push_back(counted.cuts.back());
  pass.counts.resize(parts);
  for (unsigned p = 0; p <= parts; ++p) {
    pass.bounds.push_back(lines.begin() + cuts[p].second);
    if (p < parts) pass.of.push_back(counted.of.data() + cuts[p].first);
  }
  crew.each(parts, [&](unsigned p) {
    BucketCounts& count = pass.counts[p];
    count.assign(buckets, 0);
    const std::uint16_t* const end = counted.of.data() + cuts[p + 1].first;
    for (const std::uint16_t* b = pass.of[p]; b != end; ++b) ++count[*b];
  });
  pass.other = std::move(counted.other);
  return pass;
}

}  // namespace

std::vector<const char*> input_parts(const Lines& lines, unsigned most) {
  return cut_into_parts(lines, lines.begin(), most);
}

void count_on(const Lines& lines, const char* to, Counted& counted) {
  bucket_lines(lines, lines.begin() + counted.counted, to, counted.other,
               [&](std::uint16_t b) { counted.of.push_back(b); });
  counted.counted = static_cast<std::size_t>(to - lines.begin());
  counted.cuts.emplace_back(counted.of.size(), counted.counted);
}

namespace {

// Where each bucket's lines lie in the table of places, in bucket order.
struct BucketBounds {
  BucketCounts ends = BucketCounts(buckets);
  std::size_t start(std::size_t b) const { return b ? ends[b - 1] : 0; }
  std::size_t size(std::size_t b) const { return ends[b] - start(b); }
};

// The places of the lines `pass` counted, each bucket's together. The first part's lines
// of a bucket go before the second's, and so on, so input order holds.
PlaceTable index_buckets(const Lines& lines, FirstPass& pass, Crew& crew, BucketBounds& bounds) {
  const unsigned parts = pass.parts();
  std::vector<BucketCounts>& counts = pass.counts;
  std::size_t total = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    for (unsigned p = 0; p < parts; ++p) {
      const std::size_t n = counts[p][b];
      counts[p][b] = total;  // now where the part's next line of bucket b goes
      total += n;
    }
    bounds.ends[b] = total;
  }
  PlaceTable table(total);
  advise_large_pages(table.data(), total * sizeof(std::uint64_t));
  crew.each(parts, [&](unsigned p) {
    index_lines(lines, pass.bounds[p], pass.bounds[p + 1], pass.of[p], counts[p], table);
  });
  return table;
}

// Each bucket of two lines to `large` sorted whole by one thread with tables of its own,
// the largest first, so that no thread is left with a long one while the others are done.
void sort_buckets_apart(const Lines& lines, const BucketBounds& bounds, std::size_t large,
                        Crew& crew, unsigned parts, std::size_t tie_room, PlaceTable& table) {
  std::vector<std::uint16_t> order;
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::size_t n = bounds.size(b);
    if (n >= 2 && n <= large) order.push_back(static_cast<std::uint16_t>(b));
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return bounds.size(x) > bounds.size(y); });
  std::vector<Desk> desks;
  desks.reserve(parts);
  // The threads share the room for ties.
  for (unsigned p = 0; p < parts; ++p) desks.emplace_back(lines, tie_room / parts);
  crew.share(order.size(), parts, [&](std::size_t task, unsigned p) {
    const std::size_t b = order[task];
    const std::size_t n = bounds.size(b);
    Desk& desk = desks[p];
    desk.fit(n);  // its first bucket is its largest
    std::uint64_t* const bucket = table.data() + bounds.start(b);
    read_refs(lines, bucket, desk.refs.data(), 0, n);
    radix_sort(desk.refs.data(), desk.scratch.data(), n, first_open_digit(b), desk.deeper);
    for (std::size_t i = 0; i < n; ++i) bucket[i] = desk.refs[i].place;
  });
}

// Each bucket larger than `large` sorted by all threads at once, one after another.
void sort_buckets_together(const Lines& lines, const BucketBounds& bounds, std::size_t large,
                           Crew& crew, unsigned parts, std::size_t tie_room, PlaceTable& table) {
  std::size_t largest = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    if (bounds.size(b) > large) largest = std::max(largest, bounds.size(b));
  }
  if (largest == 0) return;
  // Desks without tables, which share half the room for ties; a run of ties as large as a
  // whole bucket has the other half.
  std::vector<Desk> desks;
  desks.reserve(parts);
  for (unsigned p = 0; p < parts; ++p) desks.emplace_back(lines, tie_room / 2 / parts);
  LineTable refs(largest);
  LineTable scratch(largest);
  advise_large_pages(refs.data(), largest * sizeof(LineRef));
  advise_large_pages(scratch.data(), largest * sizeof(LineRef));
  WideRadix wide(lines, crew, parts, desks, tie_room / 2);
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::size_t n = bounds.size(b);
    if (n <= large) continue;
    std::uint64_t* const bucket = table.data() + bounds.start(b);
    crew.each(parts, [&](unsigned p) {
      read_refs(lines, bucket, refs.data(), Parts(n, parts).start(p), Parts(n, parts).end(p));
    });
    wide.sort(refs.data(), scratch.data(), refs.data(), n, first_open_digit(b));
    crew.each(parts, [&](unsigned p) {
      for (std::size_t i = Parts(n, parts).start(p); i < Parts(n, parts).end(p); ++i)
        bucket[i] = refs[i].place;
    });
  }
}

}  // namespace

PlaceTable sort_all(const Lines& input_lines, Crew& crew, std::size_t tie_room, Counted* counted) {
  if (input_lines.bytes().size() < few_lines_bytes) return sort_few(input_lines, tie_room);
  // The input is cut at line ends into a part for each thread, for counting and indexing.
  FirstPass pass =
      counted ? count_rest(input_lines, crew, *counted) : count_parts(input_lines, crew);
  const unsigned parts = pass.parts();
  const Lines lines = input_lines.reading_other_encoding_at(std::move(pass.other));
  BucketBounds bounds;
  PlaceTable table = index_buckets(lines, pass, crew, bounds);
  pass = {};
  if (counted) *counted = {};

  // A bucket is sorted by one thread, but one too large for that by all threads at once:
  // one of more than half a thread's share of the lines, or one whose chunks and scratch
  // would take more than a byte for every line, so that each thread's tables take no more
  // than half of what each line's bucket took before them.
  const std::size_t total = table.size();
  const std::size_t large =
      parts == 1 ? total
                 : std::max(parallel_lines_minimum,
                            total / std::max<std::size_t>(2 * sizeof(LineRef), 2 * parts));
  sort_buckets_apart(lines, bounds, large, crew, parts, tie_room, table);
  sort_buckets_together(lines, bounds, large, crew, parts, tie_room, table);
  return table;
}

}  // namespace a_sort
