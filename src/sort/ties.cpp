#include "sort/ties.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "key/key_bytes.hpp"
#include "platform/parts.hpp"
#include "platform/threads.hpp"
#include "sort/plan.hpp"
#include "sort/radix.hpp"

namespace a_sort {
namespace {

// How many lines ahead the search for a run's shared bytes asks for the next one: its own
// distance, nearer than the sort's walks (prefetch_ahead).
constexpr std::size_t shared_bytes_ahead = 8;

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

// Whether the UTF-8 bytes of `line` before `at` end in a whole letter that nothing after it
// can change: a two-byte letter that takes no combining mark, or one with its mark.
bool after_utf8_letter(std::string_view line, std::size_t at) {
  const auto* const end = reinterpret_cast<const unsigned char*>(line.data()) + at;
  for (const std::size_t size : {2u, 4u}) {
    if (at < size) return false;
    const detail::Utf8Char ch = detail::utf8_char(detail::MemoryCursor{end - size, end});
    if (ch.size == size && letter_value(ch.byte) != 0) {
      return size == 4 || !detail::takes_combining_mark(ch.byte);
    }
  }
  return false;
}

// Where the key walks of lines that share their first `shared` bytes may part: right after
// the last shared letter. A walk holds no decision across a letter, whereas whether a hyphen
// is final hangs on up to two bytes after it (CR, then LF), which may lie past the shared
// bytes; reading on from a letter reads every such hyphen again in each line. In UTF-8 the
// letter must be whole, and one that a combining mark after it could change does not count.
std::size_t resume_point(std::string_view line, std::size_t shared, Encoding encoding) {
  if (encoding == Encoding::utf8) {
    while (shared > 0 && !after_utf8_letter(line, shared)) --shared;
    return shared;
  }
  while (shared > 0 && letter_value(static_cast<unsigned char>(line[shared - 1])) == 0) --shared;
  return shared;
}

}  // namespace

template <class Work>
unsigned DeepSort::in_parts(std::size_t n, Work work) const {
  if (!crew_ || crew_->size() == 1 || n < parallel_lines_minimum) {
    work(0u, std::size_t{0}, n);
    return 1;
  }
  const Parts parts(n, crew_->size());
  crew_->each(parts.count(), [&](unsigned p) { work(p, parts.start(p), parts.end(p)); });
  return parts.count();
}

void DeepSort::operator()(LineRef* run, std::size_t n) {
  // Lines that tie this far often share much of their bytes, or all of them (copies are
  // common in large inputs). Bytes shared by all add the same to every key, so the keys
  // are read on from where the lines begin to differ.
  const std::string_view first = lines_.raw(run[0]);
  const unsigned most = crew_ ? crew_->size() : 1;
  std::vector<std::size_t> shared_in(most, first.size());
  std::vector<char> copies_in(most, true);
  const unsigned parts = in_parts(n, [&](unsigned part, std::size_t from, std::size_t to) {
    std::size_t shared = first.size();
    bool copies = true;
    for (std::size_t i = from; i < to; ++i) {
      if (i + shared_bytes_ahead < to) prefetch(lines_.start(run[i + shared_bytes_ahead]));
      const std::string_view line = lines_.raw(run[i]);
      shared = std::min(shared, common_prefix(first, line));
      copies = copies && line.size() == first.size();
    }
    shared_in[part] = shared;
    copies_in[part] = copies;
  });
  const std::size_t shared = *std::min_element(shared_in.begin(), shared_in.begin() + parts);
  const bool copies =
      std::all_of(copies_in.begin(), copies_in.begin() + parts, [](char c) { return c != 0; });
  if (copies && shared == first.size()) return;  // they tie, in input order
  // Bytes read in different encodings add different keys: then every key is read whole.
  const Encoding encoding = lines_.encoding_of(first.data());
  bool one_encoding = true;
  for (std::size_t i = 1; lines_.mixed() && one_encoding && i < n; ++i) {
    one_encoding = lines_.encoding_of(lines_.start(run[i])) == encoding;
  }
  const std::size_t resume = one_encoding ? resume_point(first, shared, encoding) : 0;
  KeyReader prefix(first.substr(0, resume), encoding);
  while (prefix.next() != key_end) {
  }
  if (prefix.position() != first.data() + resume) return;  // the shared bytes end every key

  if (n > room_ / bytes_per_line) {
    // No room for the tables: ordered where the run lies, by the rest of each key and then
    // by place, which is input order.
    std::sort(run, run + n, [&](const LineRef& a, const LineRef& b) {
      const int order =
          compare(lines_.key(lines_.start(a), resume), lines_.key(lines_.start(b), resume));
      return order < 0 || (order == 0 && a.place < b.place);
    });
    return;
  }
  if (refs_.capacity() < n) {
    // Grown to the run, no further, the smaller tables freed first.
    refs_ = {};
    scratch_ = {};
    refs_.reserve(n);
    scratch_.reserve(n);
  }
  refs_.resize(n);
  in_parts(n, [&](unsigned, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      refs_[i] = {0, 0, run[i].place, lines_.start(run[i]) + resume};
    }
  });
  scratch_.resize(n);
  pending_.assign(1, {0, n});
  const auto deeper = [&](DeepRef* tie, std::size_t m) {
    pending_.emplace_back(static_cast<std::size_t>(tie - refs_.data()), m);
  };
  while (!pending_.empty()) {
    const auto [from, m] = pending_.back();
    pending_.pop_back();
    DeepRef* tie = refs_.data() + from;
    in_parts(m, [&](unsigned, std::size_t at, std::size_t to) {
      for (std::size_t i = at; i < to; ++i) {
        DeepRef& ref = tie[i];
        KeyReader key = lines_.key_as(
            ref.rest,
            one_encoding ? encoding : lines_.encoding_of(lines_.start(LineRef{0, 0, ref.place})));
        read_chunks(key, ref.high, ref.low);
        ref.rest = key.position();
      }
    });
    radix_sort(tie, scratch_.data() + from, m, top_digit, deeper);
  }
  for (std::size_t i = 0; i < n; ++i) run[i].place = refs_[i].place;
}

}  // namespace a_sort
