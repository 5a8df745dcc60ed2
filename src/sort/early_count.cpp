#include "sort/early_count.hpp"

#include <algorithm>
#include <string_view>

#include "facts/encoding.hpp"
#include "facts/input_form.hpp"
#include "facts/line_ends.hpp"
#include "facts/line_feeds.hpp"
#include "platform/system.hpp"
#include "sort/lines.hpp"

namespace a_sort {
namespace {

// At most this many bytes are counted at a time, so that a block that must grow waits
// no longer than that takes.
constexpr std::size_t count_step = std::size_t{1} << 20;

}  // namespace

// Counts the lines as they come, until the reader is done.
void EarlyCount::run() {
  std::size_t seen = 0;
  for (;;) {
    const char* block = nullptr;
    std::size_t size = 0;
    bool last = false;
    handover_.when([&] { return finished_ || read_ > seen; },
                   [&] {
                     block = block_;
                     size = read_;
                     last = finished_;
                     busy_ = !last;
                   });
    if (last) return;
    try {
      seen = take(block, size);
    } catch (...) {
      failed_ = true;  // out of memory, say: the sort counts again
    }
    handover_.change([&] { busy_ = false; });
    if (failed_) return;
  }
}

// Counts the whole lines among the first `size` bytes at `block` not counted yet, about
// count_step bytes of them; how far it looked.
std::size_t EarlyCount::take(const char* block, std::size_t size) {
  if (!decided_ && !decide(block, size)) return size;
  const char* const start = block + bom_;
  const std::size_t end = size - bom_;
  const std::size_t from = counted_.counted;
  const std::size_t stop = std::min(end, from + count_step);
  const char* lf = find_last_line_feed(start + from, start + stop);
  if (!lf) {
    // A line longer than a step: its end, which is looked for past what was seen before.
    lf = find_line_feed(start + std::max(scanned_, stop), start + end);
    if (!lf) {
      scanned_ = end;
      return size;
    }
  }
  const auto counted = static_cast<std::size_t>(lf + 1 - start);
  const Lines lines(std::string_view(start, counted), LineEnds(cr_lf_is_line_end), encoding_);
  count_on(lines, lines.end(), counted_);
  return bom_ + counted;
}

// Decides the encoding from the bytes read so far, by decide_form and then as the runs
// read on: whether it is settled.
bool EarlyCount::decide(const char* block, std::size_t size) {
  // A byte order mark is told once its three bytes could be there.
  if (size < utf8_bom.size()) return false;
  const std::string_view read(block, size);
  if (looked_ == 0) {
    form_ = decide_form(read, false);
  } else {
    form_.read_on(read.substr(looked_));
  }
  looked_ = size;
  if (!form_.encoding_settled()) return false;
  bom_ = form_.bom.size();
  encoding_ = form_.encoding;
  decided_ = true;
  return true;
}

std::optional<Counted> EarlyCount::result(std::string_view input, bool complete) {
  if (failed_ || !decided_ || !complete) return std::nullopt;
  const InputForm form = decide_form(input, true);
  if (form.bom.size() != bom_ || form.encoding != encoding_) return std::nullopt;
  if (bom_ + counted_.counted > input.size()) return std::nullopt;
  return std::move(counted_);
}

}  // namespace a_sort
