#include "external/split_merge.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "external/merge.hpp"
#include "external/run_reader.hpp"
#include "facts/line_feeds.hpp"
#include "platform/system.hpp"

namespace a_sort {
namespace {

// A line start in a run, with the first chunks of its key where the line was read whole.
struct Sample {
  std::uint64_t high;
  std::uint64_t low;
  std::uint64_t at;
  std::uint32_t run;
  bool whole;
};

// The most bytes a slice is cut to hold: larger ones would take memory and gain little.
constexpr std::size_t most_slice = std::size_t{8} << 20;
constexpr std::size_t slices_a_thread = 4;

// A reader's buffer for one line: a longer line's key is read from its file.
constexpr std::size_t peek = std::size_t{4} << 10;

// Lines passed over.
struct Skip {
  void put(std::string_view) {}
};

// A slice's lines gathered at its place in a wave's block, whose room was counted.
struct Gather {
  char* at;
  std::size_t room;
  std::size_t used = 0;
  void put(std::string_view bytes) {
    if (bytes.size() > room - used) throw std::length_error("slice larger than counted");
    std::memcpy(at + used, bytes.data(), bytes.size());
    used += bytes.size();
  }
  std::uint64_t written() const { return used; }
};

class SplitMerge {
 public:
  SplitMerge(const std::vector<Run>& runs, const InputForm& form, std::size_t buffer)
      : runs_(runs), form_(form), buffer_(buffer) {}

  // The room one thread's readers take.
  std::size_t readers_room() const { return runs_.size() * buffer_; }

  // Cuts the runs into slices of about `slice` bytes, from samples `gap` bytes apart, on
  // the threads of `crew`.
  void cut(std::uint64_t slice, std::uint64_t gap, Crew& crew) {
    const std::size_t count = runs_.size();
    const auto threads = static_cast<unsigned>(crew.size());
    std::vector<std::vector<Sample>> of_run(count);
    crew.share(count, threads, [&](std::size_t r, unsigned) { of_run[r] = take_samples(r, gap); });
    // A run's samples come in the order of their lines.
    std::vector<std::vector<std::uint64_t>> starts(count);
    std::vector<Sample> samples;
    std::size_t total = 0;
    for (const auto& run : of_run) total += run.size();
    samples.reserve(total);
    for (std::size_t r = 0; r < count; ++r) {
      for (const Sample& s : of_run[r]) starts[r].push_back(s.at);
      samples.insert(samples.end(), of_run[r].begin(), of_run[r].end());
      std::vector<Sample>().swap(of_run[r]);
    }
    std::sort(samples.begin(), samples.end(),
              [&](const Sample& a, const Sample& b) { return before(a, b); });
    // Each cut at a sample: in each run, the lines between the last of its samples before
    // the cut and the first after it are the only ones that need a look.
    struct Look {
      std::uint64_t lo;
      std::uint64_t hi;
    };
    std::vector<const Sample*> at;
    std::vector<Look> looks;
    std::vector<std::size_t> seen(count, 0);
    std::uint64_t since = 0;  // about the bytes before the sample, since the last cut
    for (const Sample& z : samples) {
      since += z.at - (seen[z.run] ? starts[z.run][seen[z.run] - 1] : 0);
      if (since >= slice) {
        at.push_back(&z);
        for (std::size_t r = 0; r < count; ++r) {
          looks.push_back({seen[r] ? starts[r][seen[r] - 1] : 0,
                           seen[r] < starts[r].size() ? starts[r][seen[r]] : runs_[r].size});
        }
        since = 0;
      }
      ++seen[z.run];
    }
    cuts_.assign(at.size() + 2, std::vector<std::uint64_t>(count, 0));
    crew.share(looks.size(), threads, [&](std::size_t task, unsigned) {
      const std::size_t r = task % count;
      cuts_[task / count + 1][r] =
          first_not_before(r, looks[task].lo, looks[task].hi, *at[task / count]);
    });
    for (std::size_t r = 0; r < count; ++r) cuts_.back()[r] = runs_[r].size;
  }

  std::size_t slices() const { return cuts_.size() - 1; }

  // The slices before `slice` are merged: the runs' bytes before it are freed.
  void release_before(std::size_t slice) const {
    for (std::size_t r = 0; r < runs_.size(); ++r) runs_[r].file.release_before(cuts_[slice][r]);
  }

  std::uint64_t bytes(std::size_t slice) const {
    std::uint64_t sum = 0;
    for (std::size_t r = 0; r < runs_.size(); ++r) sum += cuts_[slice + 1][r] - cuts_[slice][r];
    return sum;
  }

  // The lines of a slice, in order, to `out`, read through `room` (see readers_room) by the
  // readers of `merge_room`, made for as many readers as there are runs.
  template <class Sink>
  void merge(std::size_t slice, Sink& out, char* room, MergeRoom& merge_room) const {
    std::vector<RunReader>& readers = merge_room.readers;
    readers.clear();
    for (std::size_t r = 0; r < runs_.size(); ++r) {
      const std::uint64_t lo = cuts_[slice][r];
      const std::uint64_t hi = cuts_[slice + 1][r];
      if (hi == lo) continue;
      const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(hi - lo, buffer_));
      readers.emplace_back(runs_[r], room + r * buffer_, size, form_, lo, hi);
    }
    merge_readers(merge_room, out);
  }

 private:
  RunReader line_at(std::uint32_t run, std::uint64_t at) const {
    return RunReader(runs_[run], peek, form_, at);
  }

  // Where the first line that starts at `at` or after it starts in run `r`, or the run's end.
  std::uint64_t line_start(std::size_t r, std::uint64_t at, std::string& piece) const {
    const Run& run = runs_[r];
    // Most lines end within a reader's peek: a first read of the whole piece would read
    // several times the runs over, a sample every few KiB.
    std::size_t want = peek;
    for (std::uint64_t from = at - 1; from < run.size; want = piece.size()) {
      const std::size_t got =
          run.file.read(from, piece.data(),
                        static_cast<std::size_t>(std::min<std::uint64_t>(want, run.size - from)));
      if (got == 0) break;
      if (const char* lf = find_line_feed(piece.data(), piece.data() + got)) {
        return from + static_cast<std::uint64_t>(lf - piece.data()) + 1;
      }
      from += got;
    }
    return run.size;
  }

  // A line start about every `gap` bytes of run `r`, its first past the run's start.
  std::vector<Sample> take_samples(std::size_t r, std::uint64_t gap) const {
    std::vector<Sample> samples;
    std::string piece(std::size_t{64} << 10, '\0');
    for (std::uint64_t at = line_start(r, gap, piece); at < runs_[r].size;
         at = line_start(r, at + gap, piece)) {
      const auto run = static_cast<std::uint32_t>(r);
      const RunReader line = line_at(run, at);
      samples.push_back({line.high(), line.low(), at, run, line.whole()});
    }
    return samples;
  }

  // Whether sample a's line goes out before b's: by key, then by run, then by place.
  bool before(const Sample& a, const Sample& b) const {
    const auto whole_keys = [&] {
      return compare_lines(line_at(a.run, a.at), line_at(b.run, b.at));
    };
    const int order = a.whole && b.whole
                          ? compare_chunks_first(a.high, a.low, b.high, b.low, whole_keys)
                          : whole_keys();
    if (order != 0) return order < 0;
    return a.run != b.run ? a.run < b.run : a.at < b.at;
  }

  // The first line of run `r` from `lo` to `hi` that does not go out before sample z's.
  std::uint64_t first_not_before(std::size_t r, std::uint64_t lo, std::uint64_t hi,
                                 const Sample& z) const {
    if (r == z.run) return z.at;
    RunReader line(runs_[r], std::clamp<std::uint64_t>(hi - lo, 1, 16 * peek), form_, lo, hi);
    const RunReader at_z = line_at(z.run, z.at);
    Skip skip;
    for (; !line.done(); line.copy(skip)) {
      const int order = compare_lines(line, at_z);
      if (order > 0 || (order == 0 && r > z.run)) return line.offset();
    }
    return hi;
  }

  const std::vector<Run>& runs_;
  const InputForm& form_;
  std::size_t buffer_;                            // each reader's, at most
  std::vector<std::vector<std::uint64_t>> cuts_;  // [slice][run]: where the slice starts
};

std::atomic<std::size_t> shared_so_far{0};

// Writes `bytes` in pieces of an Output's size: a system's copy of a large block into its
// page cache costs several times that of the same bytes in pieces its cache still holds.
void write_out(Output& out, std::string_view bytes) {
  for (; !bytes.empty(); bytes.remove_prefix(std::min(bytes.size(), Output::max_size))) {
    out.put_block(bytes.substr(0, Output::max_size));
  }
}

}  // namespace

bool merge_split(const std::vector<Run>& runs, Output& out, std::size_t memory,
                 const InputForm& form, Crew& crew) {
  const std::size_t threads = crew.size();
  const std::size_t count = runs.size();
  if (threads < 2 || count < 2 || !reads_at_once) return false;
  std::uint64_t total = 0;
  for (const Run& run : runs) total += run.size;
  // A quarter of the memory for the readers of all threads, a quarter for the slices being
  // merged and one for those being written; the samples and the cuts take a sixteenth each.
  // A wave holds a few slices a thread, so that the thread that writes the wave before
  // catches up on the others; a slice may come out larger than it was cut.
  const std::size_t wave = std::min(memory / 4, threads * slices_a_thread * most_slice);
  const std::size_t slice = wave / (threads * slices_a_thread + threads);
  if (total < 2 * slice) return false;
  // A reader's buffer no larger than its run's part of a slice is likely to be.
  const std::size_t buffer = std::min({memory / 4 / (threads * count), most_run_buffer,
                                       std::max(2 * slice / count, least_run_buffer)});
  if (buffer < least_run_buffer / 4) return false;
  // The cuts, and where each is looked for.
  if ((total / slice + 2) * count * 3 * sizeof(std::uint64_t) > memory / 16) return false;
  // Samples close enough that a slice misses its size by an eighth at most.
  const std::uint64_t gap =
      std::max<std::uint64_t>({slice / (8 * count), total * 2 * sizeof(Sample) / (memory / 16), 1});
  ++shared_so_far;
  SplitMerge split(runs, form, buffer);
  split.cut(slice, gap, crew);
  // Slices merged side by side into one block, a wave at a time, while the wave before them
  // is written from the other block. A slice too large for a block is merged straight out.
  const auto too_large = [&](std::size_t s) { return split.bytes(s) > wave; };
  // All allocated before the first byte goes out, so running out of memory writes nothing.
  const std::unique_ptr<char[]> blocks(new char[2 * wave]);
  const std::unique_ptr<char[]> readers(new char[threads * split.readers_room()]);
  std::vector<MergeRoom> merge_rooms;
  merge_rooms.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) merge_rooms.emplace_back(count);
  std::vector<std::size_t> at;  // each slice's place in the block
  at.reserve(threads * slices_a_thread + 1);
  std::string_view ready;  // the wave merged last, yet to be written
  for (std::size_t next = 0, turn = 0; next < split.slices(); turn ^= 1) {
    if (too_large(next)) {
      write_out(out, std::exchange(ready, {}));
      split.merge(next++, out, readers.get(), merge_rooms[0]);
      split.release_before(next);
      continue;
    }
    char* const into = blocks.get() + turn * wave;
    at.assign(1, 0);
    for (std::size_t s = next; s < split.slices() && s - next < threads * slices_a_thread &&
                               at.back() + split.bytes(s) <= wave;
         ++s) {
      at.push_back(at.back() + static_cast<std::size_t>(split.bytes(s)));
    }
    const std::size_t n = at.size() - 1;
    crew.share(n + 1, static_cast<unsigned>(threads), [&](std::size_t task, unsigned part) {
      if (task == 0) return write_out(out, ready);
      Gather gather{into + at[task - 1], at[task] - at[task - 1]};
      split.merge(next + task - 1, gather, readers.get() + part * split.readers_room(),
                  merge_rooms[part]);
    });
    ready = {into, at.back()};
    next += n;
    split.release_before(next);
  }
  write_out(out, ready);
  return true;
}

std::size_t merges_shared() { return shared_so_far; }

}  // namespace a_sort
