#include "sort/presorted.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "facts/line_encodings.hpp"
#include "platform/threads.hpp"
#include "sort/plan.hpp"

namespace a_sort {
namespace {

// A line as the check has read it: its bytes, the encoding it is read in, the first two
// chunks of its key, where the walk stood after them, and where the key ends (the byte that
// ends it) unless it goes on past them unread; offsets from the line's start.
struct ReadLine {
  static constexpr std::size_t unread = SIZE_MAX;
  std::string_view raw;
  Encoding encoding = Encoding::windows_1251;
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::size_t rest = 0;
  std::size_t key_end = unread;
};

// The offset of where `key` stands in `line`.
std::size_t offset(const KeyReader& key, const ReadLine& line) {
  return static_cast<std::size_t>(key.position() - line.raw.data());
}

// Whether `chunk` holds a symbol in its last place.
bool full(std::uint64_t chunk) { return (chunk >> 1) % key_symbols != 0; }

// Whether the `n` bytes at `a` and at `b` are the same: `a` lies before `b`, and both in a
// buffer that ends at `end`, no earlier than `b` + `n`. Eight at a time: keys are mostly
// short, and so are the bytes compared.
bool same_bytes(const char* a, const char* b, std::size_t n, const char* end) {
  const auto word = [](const char* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, 8);
    return w;
  };
  if (n == 0) return true;
  if (n < 8) {
    if (end - b < 8) return std::memcmp(a, b, n) == 0;
    // The eight bytes lie in the buffer; those past the `n` are left out.
    const std::uint64_t mask = std::endian::native == std::endian::little
                                   ? ~std::uint64_t{0} >> (64 - 8 * n)
                                   : ~std::uint64_t{0} << (64 - 8 * n);
    return ((word(a) ^ word(b)) & mask) == 0;
  }
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    if (word(a + i) != word(b + i)) return false;
  }
  return word(a + n - 8) == word(b + n - 8);
}

// Reads the line at `line`, with the first chunks of its key, into `read`.
void read_line(const Lines& lines, const char* line, ReadLine& read) {
  const char* next = nullptr;
  const char* rest = nullptr;
  const char* key_end = nullptr;
  Encoding encoding = lines.encoding();
  lines.read_line(line, next, [&](KeyReader& key) {
    encoding = key.encoding();
    key.next_two_chunks(read.high, read.low);
    rest = key.position();
    key_end = nullptr;
    if (read.low & 1) return;
    // A walk that stops short of a full chunk stands on the byte that ends the key; after a
    // full one it may have spaces or hyphens to skip first.
    if (full(read.low ? read.low : read.high)) key.next();
    key_end = key.position();
  });
  read.raw = {line, static_cast<std::size_t>(next - line)};
  read.encoding = encoding;
  read.rest = static_cast<std::size_t>(rest - line);
  read.key_end = key_end ? static_cast<std::size_t>(key_end - line) : ReadLine::unread;
}

// Where the line at `line` ends, its bytes before `checked` known to be well-formed where
// that counts (see own_line), if it is read in `encoding`; else null.
const char* end_in(const Lines& lines, const char* line, std::size_t checked, Encoding encoding) {
  const OwnLine own = own_line(line, line + checked, lines.end(), lines.encoding());
  if (own.encoding != encoding) return nullptr;
  return own.next ? own.next : lines.after(line + checked);
}

// How many bytes from the end of its key the walk of `line` looked at to end it (see
// key_end_reach).
std::size_t end_reach(const ReadLine& line) {
  if (line.key_end == line.raw.size()) return 1;
  return key_end_reach(static_cast<unsigned char>(line.raw[line.key_end]), line.encoding);
}

// What a line must begin with to have the key of `before`, as seen without walking it: the
// bytes of that key, then a byte that ends any key or else all that the walk of `before`
// looked at to end it; and it must be read in the same encoding. Lines often do in an
// ordered input (copies, lines that differ only past their keys, or keys that end at once).
struct SameKey {
  const char* key = nullptr;  // null: no line is seen to (the key of `before` goes on unread)
  std::size_t size = 0;       // the bytes that must be the same
  bool then_ending = false;   // whether a byte that ends any key must follow them
  std::size_t checked = 0;    // the bytes known well-formed where that counts
  Encoding encoding = Encoding::windows_1251;

  explicit SameKey(const ReadLine& before) : encoding(before.encoding) {
    if (before.key_end == ReadLine::unread) return;
    key = before.raw.data();
    checked = size = before.key_end;
    then_ending =
        size < before.raw.size() && ends_any_key(static_cast<unsigned char>(key[size]), encoding);
    if (!then_ending) {
      size += end_reach(before);
      if (size > before.raw.size()) key = nullptr;
    }
  }

  // Where the line at `line` ends if it has that key, else null.
  const char* after(const Lines& lines, const char* line) const {
    if (!key) return nullptr;
    const auto left = static_cast<std::size_t>(lines.end() - line);
    if (left < size + (then_ending ? 1 : 0) ||
        (then_ending && !ends_any_key(static_cast<unsigned char>(line[size]), encoding)) ||
        !same_bytes(key, line, size, lines.end())) {
      return nullptr;
    }
    // The bytes of the key are well-formed as they are in `before`, unless that was read in
    // the other encoding than the input's.
    return end_in(lines, line, encoding == lines.encoding() ? checked : 0, encoding);
  }
};

// Past the copies of the `size` bytes at `line` (a line with its LF) that follow it from
// `from` on, which is itself past one, up to `end`. Copies are common in large inputs, and a
// run of them is told a block at a time: where the bytes from `size` before some place on
// are those from it on, the lines there are copies of the lines before them.
const char* past_copies(const char* line, std::size_t size, const char* from, const char* end) {
  const std::size_t block = size * std::max<std::size_t>(1, 4096 / size);
  while (static_cast<std::size_t>(end - from) >= block &&
         std::memcmp(from - size, from, block) == 0) {
    from += block;
  }
  while (static_cast<std::size_t>(end - from) >= size && std::memcmp(line, from, size) == 0) {
    from += size;
  }
  return from;
}

// Past the lines from `line` on, up to `end`, that have the key of `before` as SameKey sees
// it; `before` is then the last of them.
const char* past_same_keys(const Lines& lines, ReadLine& before, const char* line,
                           const char* end) {
  const SameKey same(before);
  if (line == end) return line;
  const char* next = same.after(lines, line);
  if (!next) return line;
  const std::string_view first = before.raw;
  const char* last = line;
  line = next;
  // The first line that shares the key may be a copy, then the start of a run of them.
  if (static_cast<std::size_t>(line - last) == first.size() &&
      std::memcmp(first.data(), last, first.size()) == 0) {
    line = past_copies(first.data(), first.size(), line, end);
    last = line - first.size();
  }
  // The rest, with no copy to look for: the loop stays small.
  while (line != end && (next = same.after(lines, line)) != nullptr) {
    last = line;
    line = next;
  }
  before.raw = {last, static_cast<std::size_t>(line - last)};
  return line;
}

// Reads the line at `line`, which follows `*before`, and returns the order of the two;
// `*before` is then that line. `*spare` is room for it, which may swap places with `*before`
// (a line is read where it stays, not copied there).
int order_by_reading(const Lines& lines, ReadLine*& before, ReadLine*& spare, const char* line) {
  ReadLine& a = *before;
  ReadLine& b = *spare;
  read_line(lines, line, b);
  const int order = compare_chunks_first(a.high, a.low, b.high, b.low, [&] {
    KeyReader x_key = lines.key_as(a.raw.data() + a.rest, a.encoding);
    KeyReader y_key = lines.key_as(line + b.rest, b.encoding);
    for (;;) {
      const std::uint64_t x = x_key.next_chunk();
      std::uint64_t y = y_key.next_chunk();
      if (x == y && (x & 1)) continue;
      const int whole = x == y ? 0 : x < y ? -1 : 1;
      // Read on to its end, so that the next line may be found to share it.
      while (y & 1) y = y_key.next_chunk();
      y_key.next();
      b.key_end = offset(y_key, b);
      return whole;
    }
  });
  std::swap(before, spare);
  return order;
}

// The same, for a line that may have the key of `*before` as SameKey sees it.
int order_after(const Lines& lines, ReadLine*& before, ReadLine*& spare, const char* line) {
  if (const char* next = SameKey(*before).after(lines, line)) {
    before->raw = {line, static_cast<std::size_t>(next - line)};
    return 0;
  }
  return order_by_reading(lines, before, spare, line);
}

// The order of the lines of one part of the input.
struct PartOrder {
  bool ascending = true;
  bool descending = true;
  std::vector<std::size_t> descents;  // where each line that goes below the one before starts
  ReadLine first{};
  ReadLine last{};
};

// Walks the lines of [line, end) (at least one) until they are in neither order, or until
// `neither` says the input as a whole is not.
PartOrder part_order(const Lines& lines, const char* line, const char* end,
                     std::atomic<bool>& neither) {
  PartOrder part;
  ReadLine slots[2];
  ReadLine* last = &slots[0];
  ReadLine* spare = &slots[1];
  read_line(lines, line, *last);
  part.first = *last;
  line += last->raw.size();
  while (line != end) {
    if (neither.load(std::memory_order_relaxed)) break;
    line = past_same_keys(lines, *last, line, end);
    if (line == end) break;
    const char* const start = line;
    const int order = order_by_reading(lines, last, spare, line);
    part.ascending = part.ascending && order <= 0;
    part.descending = part.descending && order >= 0;
    if (!part.ascending && !part.descending) {
      neither.store(true, std::memory_order_relaxed);
      break;
    }
    if (order > 0) part.descents.push_back(static_cast<std::size_t>(start - lines.begin()));
    line += last->raw.size();
  }
  part.last = *last;
  return part;
}

}  // namespace

Presorted presorted(const Lines& lines, std::vector<std::size_t>& runs, Crew& crew) {
  if (lines.begin() == lines.end()) return Presorted::ascending;
  // A part for each thread, and the two lines where each meets the next.
  const std::vector<const char*> bounds = input_parts(lines, crew.size());
  const auto count = static_cast<unsigned>(bounds.size() - 1);
  std::atomic<bool> neither{false};
  std::vector<PartOrder> parts(count);
  crew.each(count, [&](unsigned p) {
    if (bounds[p] != bounds[p + 1]) parts[p] = part_order(lines, bounds[p], bounds[p + 1], neither);
  });
  if (neither.load()) return Presorted::neither;
  bool ascending = true;
  bool descending = true;
  const PartOrder* before = nullptr;
  for (unsigned p = 0; p < count; ++p) {
    if (bounds[p] == bounds[p + 1]) continue;
    PartOrder& part = parts[p];
    ascending = ascending && part.ascending;
    descending = descending && part.descending;
    if (before) {
      ReadLine slots[2] = {before->last, {}};
      ReadLine* last = &slots[0];
      ReadLine* spare = &slots[1];
      const int order = order_after(lines, last, spare, bounds[p]);
      ascending = ascending && order <= 0;
      descending = descending && order >= 0;
      if (order > 0) runs.push_back(static_cast<std::size_t>(bounds[p] - lines.begin()));
    }
    runs.insert(runs.end(), part.descents.begin(), part.descents.end());
    std::vector<std::size_t>().swap(part.descents);
    before = &part;
  }
  if (!ascending && !descending) {
    std::vector<std::size_t>().swap(runs);
    return Presorted::neither;
  }
  if (ascending) return Presorted::ascending;
  // Each run of lines with equal keys starts at a descent, the first at the input's start.
  runs.insert(runs.begin(), 0);
  return Presorted::descending;
}

}  // namespace a_sort
