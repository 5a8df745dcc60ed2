#include "lines.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "collation.hpp"
#include "platform.hpp"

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
constexpr std::size_t radix_minimum = 64;

struct Before {
  template <class Ref>
  bool operator()(const Ref& a, const Ref& b) const {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.place < b.place;
  }
};

template <class Ref>
bool same_chunks(const Ref& a, const Ref& b) {
  return a.high == b.high && a.low == b.low;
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

// MSD radix sort, a byte at a time, of refs that agree on every digit before `digit`. Each
// pass is a stable counting sort through `scratch` (as long as `a`), so refs with equal
// chunks stay in the order they came in, which is input order.
template <class Ref, class Deeper>
void radix_sort(Ref* a, Ref* scratch, std::size_t n, Digit digit, Deeper& deeper) {
  for (;;) {
    if (n < radix_minimum) return comparison_sort(a, n, deeper);
    // Which bits differ anywhere is gathered on the way: when all refs fall into one bucket,
    // it tells the first digit at which any differ, so long shared prefixes cost one pass.
    std::array<std::size_t, 256> count{};
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    for (std::size_t i = 0; i < n; ++i) {
      ++count[digit.of(a[i])];
      high |= a[i].high ^ a[0].high;
      low |= a[i].low ^ a[0].low;
    }
    if (count[digit.of(a[0])] == n) {
      if (high == 0 && low == 0) {
        if (a[0].low & 1) deeper(a, n);
        return;
      }
      while (((digit.word == 0 ? high : low) >> digit.shift & 0xFFu) == 0) digit = digit.next();
      continue;
    }
    std::array<std::size_t, 256> next{};
    for (unsigned b = 1; b < 256; ++b) next[b] = next[b - 1] + count[b - 1];
    for (std::size_t i = 0; i < n; ++i) scratch[next[digit.of(a[i])]++] = a[i];
    std::copy(scratch, scratch + n, a);
    for (unsigned b = 0; b < 256; ++b) {
      if (count[b] < 2) continue;
      const std::size_t from = next[b] - count[b];
      if (!digit.last()) {
        radix_sort(a + from, scratch + from, count[b], digit.next(), deeper);
      } else if (a[from].low & 1) {
        deeper(a + from, count[b]);
      }
    }
    return;
  }
}

// How many bytes `a` and `b` have in common from the start, eight at a time.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(x ^ y)
                                                                 : std::countl_zero(x ^ y);
      return i + static_cast<std::size_t>(bit) / 8;
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Orders runs of lines whose first chunks tie by the rest of their keys. Its tables live as
// long as the sort, for the many small runs a large input has. Ties that go on are kept on
// a list rather than in nested calls, so keys of any length use no stack.
class DeepSort {
 public:
  DeepSort(std::string_view input, bool cr_lf) : input_(input), line_end_(line_end(cr_lf)) {}

  void operator()(LineRef* run, std::size_t n) {
    // Lines that tie this far often share much of their bytes, or all of them (copies are
    // common in large inputs). Bytes shared by all add the same to every key, so the keys
    // are read on from where the lines begin to differ.
    const std::string_view first = raw_line(input_, run[0]);
    std::size_t shared = first.size();
    bool copies = true;
    for (std::size_t i = 1; i < n; ++i) {
      if (i + prefetch_ahead < n)
        prefetch(input_.data() + line_start(input_, run[i + prefetch_ahead]));
      const std::string_view line = raw_line(input_, run[i]);
      shared = std::min(shared, common_prefix(first, line));
      copies = copies && line.size() == first.size();
    }
    if (copies && shared == first.size()) return;  // they tie, in input order
    // The last shared byte is read again by each line: a hyphen there is final or not by
    // the byte after it.
    const std::size_t resume = shared > 0 ? shared - 1 : 0;
    KeyReader prefix(first.substr(0, resume));
    while (prefix.next() != key_end) {
    }
    if (prefix.position() != first.data() + resume) return;  // the shared bytes end every key

    refs_.clear();
    const char* const end = input_.data() + input_.size();
    for (std::size_t i = 0; i < n; ++i) {
      const char* line = input_.data() + line_start(input_, run[i]);
      refs_.push_back({0, 0, run[i].place, KeyReader(line + resume, end, line_end_)});
    }
    scratch_.resize(n);
    pending_.assign(1, {0, n});
    const auto deeper = [&](DeepRef* tie, std::size_t m) {
      pending_.emplace_back(static_cast<std::size_t>(tie - refs_.data()), m);
    };
    while (!pending_.empty()) {
      const auto [from, m] = pending_.back();
      pending_.pop_back();
      DeepRef* tie = refs_.data() + from;
      for (std::size_t i = 0; i < m; ++i) read_chunks(tie[i].rest, tie[i].high, tie[i].low);
      radix_sort(tie, scratch_.data() + from, m, top_digit, deeper);
    }
    for (std::size_t i = 0; i < n; ++i) run[i].place = refs_[i].place;
  }

 private:
  static constexpr std::size_t prefetch_ahead = 8;

  std::string_view input_;
  LineEnd line_end_;
  std::vector<DeepRef> refs_;
  std::vector<DeepRef> scratch_;
  std::vector<std::pair<std::size_t, std::size_t>> pending_;
};

// Where the line that starts before `from` ends. Its LF is mostly a few bytes on: look
// eight bytes at a time before calling on the library.
const char* after_line(const char* from, const char* end) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  for (int step = 0; step < 4 && end - from >= 8; ++step, from += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, from, 8);
    word ^= ones * '\n';
    // The top bit of each byte that is 0 in `word`, and of no other.
    const std::uint64_t zero = ~(((word & ~(ones << 7)) + ~(ones << 7)) | word) & (ones << 7);
    if (zero != 0) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(zero)
                                                                 : std::countl_zero(zero);
      return from + bit / 8 + 1;
    }
  }
  const auto* lf =
      static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
  return lf ? lf + 1 : end;
}

unsigned size_bits(std::size_t input_size) {
  return std::min(32u, 64u - static_cast<unsigned>(std::bit_width(input_size)));
}

// The order of two lines: by their first chunks, and past them by the rest of their keys.
int compare_lines(std::string_view input, bool cr_lf, const LineRef& a, const LineRef& b) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  if (a.low != b.low) return a.low < b.low ? -1 : 1;
  if (!(a.low & 1)) return 0;
  const char* const end = input.data() + input.size();
  return compare(KeyReader(input.data() + line_start(input, a), end, line_end(cr_lf)),
                 KeyReader(input.data() + line_start(input, b), end, line_end(cr_lf)));
}

// A line with its first chunks, and where the next line starts.
LineRef first_chunks(std::string_view input, bool cr_lf, const char* line, const char*& next) {
  const char* const end = input.data() + input.size();
  KeyReader key(line, end, line_end(cr_lf));
  LineRef ref;
  read_chunks(key, ref.high, ref.low);
  // The key walk stops at the latest on the line's LF; look for it from there.
  next = after_line(key.position(), end);
  ref.place = place_of(static_cast<std::size_t>(line - input.data()),
                       static_cast<std::size_t>(next - line), input.size());
  return ref;
}

// Lines go into buckets by the first two symbols of their keys.
constexpr std::size_t buckets = std::size_t{key_symbols} * key_symbols;
using BucketCounts = std::vector<std::size_t>;

// How many lines of [line, end) fall into each bucket.
BucketCounts count_buckets(const char* line, const char* end, bool cr_lf) {
  BucketCounts count(buckets);
  while (line != end) {
    KeyReader key(line, end, line_end(cr_lf));
    ++count[key.next_pair()];
    line = after_line(key.position(), end);
  }
  return count;
}

// Puts each line of [line, end) at next[its bucket]++ in `lines`.
void index_lines(std::string_view input, const char* line, const char* end, bool cr_lf,
                 BucketCounts& next, LineTable& lines) {
  while (line != end) {
    const LineRef ref = first_chunks(input, cr_lf, line, line);
    lines[next[chunk_pair(ref.high)]++] = ref;
  }
}

// Sorts buckets [from, to) of `lines`; bucket b ends at ends[b].
void sort_buckets(std::string_view input, bool cr_lf, LineTable& lines, const BucketCounts& ends,
                  std::size_t from, std::size_t to) {
  const auto start = [&](std::size_t b) { return b ? ends[b - 1] : 0; };
  std::size_t largest = 0;
  for (std::size_t b = from; b < to; ++b) largest = std::max(largest, ends[b] - start(b));
  LineTable scratch(largest);
  DeepSort deeper(input, cr_lf);
  for (std::size_t b = from; b < to; ++b) {
    const std::size_t n = ends[b] - start(b);
    if (n > 1) radix_sort(lines.data() + start(b), scratch.data(), n, top_digit, deeper);
  }
}

// Below this much input a second thread costs more than it saves.
constexpr std::size_t parallel_minimum = std::size_t{1} << 20;

// Both halves of the work, side by side only when there is enough of it: below that, even
// starting a thread for an empty half costs more than the whole sort.
template <class First, class Second>
void run_halves(First&& first, Second&& second, bool parallel) {
  if (parallel) return run_both(first, second);
  first();
  second();
}

// Every line in order by a full sort.
LineTable sort_all(std::string_view input, bool cr_lf) {
  // A large input's work is split in two, each half on a thread of its own where there are
  // threads: the input at a line end for counting and indexing, the buckets at half the lines
  // for sorting. The first half's lines of a bucket go before the second's, so input order
  // holds.
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  const bool parallel = input.size() >= parallel_minimum;
  const char* const middle = parallel ? after_line(begin + input.size() / 2, end) : end;

  BucketCounts first_count;
  BucketCounts second_count;
  run_halves([&] { first_count = count_buckets(begin, middle, cr_lf); },
             [&] { second_count = count_buckets(middle, end, cr_lf); }, parallel);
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
  LineTable lines(total);
  run_halves([&] { index_lines(input, begin, middle, cr_lf, first_next, lines); },
             [&] { index_lines(input, middle, end, cr_lf, second_next, lines); }, parallel);

  std::size_t split = buckets;
  if (parallel) {
    split = 0;
    while (split < buckets && ends[split] < total / 2) ++split;
  }
  run_halves([&] { sort_buckets(input, cr_lf, lines, ends, 0, split); },
             [&] { sort_buckets(input, cr_lf, lines, ends, split, buckets); }, parallel);
  return lines;
}

enum class Presorted { ascending, descending, neither };

// Compares neighbours until the lines are seen to be in neither order, which for most input
// is within its first few lines. From the first descent on, `runs` gathers where each run of
// lines with equal keys starts, to write them last run first if they descend to the end.
Presorted presorted(std::string_view input, bool cr_lf, std::vector<std::size_t>& runs) {
  const char* const begin = input.data();
  const char* const end = begin + input.size();
  bool ascending = true;
  bool descending = true;
  LineRef previous{};
  for (const char* line = begin; line != end;) {
    const char* const start = line;
    const LineRef current = first_chunks(input, cr_lf, line, line);
    if (start != begin) {
      const int order = compare_lines(input, cr_lf, previous, current);
      ascending = ascending && order <= 0;
      descending = descending && order >= 0;
      if (!ascending && !descending) {
        std::vector<std::size_t>().swap(runs);
        return Presorted::neither;
      }
      if (order > 0) {
        if (runs.empty()) runs.push_back(0);
        runs.push_back(static_cast<std::size_t>(start - begin));
      }
    }
    previous = current;
  }
  return ascending ? Presorted::ascending : Presorted::descending;
}

}  // namespace

Sorted sort_lines(std::string_view input, bool cr_lf) {
  Sorted sorted;
  switch (presorted(input, cr_lf, sorted.runs)) {
    case Presorted::ascending:
      sorted.form = Sorted::Form::as_read;
      break;
    case Presorted::descending:
      sorted.form = Sorted::Form::runs_back;
      break;
    case Presorted::neither:
      sorted.form = Sorted::Form::table;
      sorted.lines = sort_all(input, cr_lf);
      break;
  }
  return sorted;
}

std::uint64_t place_of(std::size_t start, std::size_t size, std::size_t input_size) {
  const unsigned bits = size_bits(input_size);
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  return std::uint64_t{start} << bits | std::min<std::uint64_t>(size, mask);
}

std::size_t line_start(std::string_view input, const LineRef& line) {
  return static_cast<std::size_t>(line.place >> size_bits(input.size()));
}

std::string_view raw_line(std::string_view input, const LineRef& line) {
  const unsigned bits = size_bits(input.size());
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  const auto start = static_cast<std::size_t>(line.place >> bits);
  const auto size = static_cast<std::size_t>(line.place & mask);
  if (size != mask) return input.substr(start, size);
  return {input.data() + start,
          static_cast<std::size_t>(after_line(input.data() + start, input.data() + input.size()) -
                                   (input.data() + start))};
}

std::string_view missing_line_end(std::string_view input, bool cr_lf) {
  const auto first_end = static_cast<std::size_t>(
      after_line(input.data(), input.data() + input.size()) - input.data());
  const std::string_view first = input.substr(0, first_end);
  const bool first_cr_lf =
      cr_lf && first.size() >= 2 && first.back() == '\n' && first[first.size() - 2] == '\r';
  return first_cr_lf ? "\r\n" : "\n";
}

}  // namespace a_sort
