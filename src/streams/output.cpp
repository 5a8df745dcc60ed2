#include "streams/output.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "facts/line_encodings.hpp"
#include "facts/line_ends.hpp"
#include "facts/line_feeds.hpp"
#include "failure.hpp"
#include "platform/console.hpp"
#include "platform/parts.hpp"
#include "platform/system.hpp"
#include "platform/threads.hpp"

namespace a_sort {

void Output::finish() {
  write({buffer_.get(), used_});
  used_ = 0;
  if (console_ && !line_start_.empty()) write_to_console({}, true);
  errno = 0;
  if (std::fflush(out_) != 0) throw Failure{what_, errno};
}

void Output::show_in_console(bool utf8) {
  console_ = is_console(out_);
  encoding_ = utf8 ? Encoding::utf8 : Encoding::windows_1251;
}

// A line's encoding is known at its LF: a line goes out whole, and lines in one encoding
// together.
void Output::write_to_console(std::string_view bytes, bool last) {
  std::string joined;
  if (!line_start_.empty()) {
    joined = std::move(line_start_);
    joined += bytes;
    bytes = joined;
  }
  const char* const end = bytes.data() + bytes.size();
  const char* from = bytes.data();
  Encoding encoding = encoding_;
  for (const char* line = from; line != end;) {
    const char* const lf = find_line_feed(line, end);
    if (!lf && !last) {
      show_lines({from, static_cast<std::size_t>(line - from)}, encoding);
      line_start_.assign(line, end);
      return;
    }
    const OwnLine own = own_line(line, line, end, encoding_);
    if (own.encoding != encoding) {
      show_lines({from, static_cast<std::size_t>(line - from)}, encoding);
      from = line;
      encoding = own.encoding;
    }
    line = own.next ? own.next : lf ? lf + 1 : end;
  }
  show_lines({from, static_cast<std::size_t>(end - from)}, encoding);
  line_start_.clear();
}

void Output::show_lines(std::string_view lines, Encoding encoding) {
  if (lines.empty()) return;
  std::size_t taken = 0;
  errno = 0;
  if (!write_console(out_, lines, encoding == Encoding::utf8, true, taken)) {
    throw Failure{what_, errno};
  }
}

void Output::write(std::string_view bytes) {
  if (console_) return write_to_console(bytes, false);
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
    throw Failure{what_, errno};
  }
  written_out(out_);
}

void write_all(const LinesToWrite& lines, Output& out, Crew& crew) {
  write_lines(lines, out, crew);
  out.finish();
}

namespace {

// Copies the lines at the places table[from, to) one after another to `into`, each with
// its line end; the bytes copied.
std::size_t gather(const LinesToWrite& lines, std::size_t from, std::size_t to, char* into) {
  const LinePlaces& places = lines.lines;
  const std::uint64_t* const table = lines.places.data();
  // Sorted lines lie all over the input: ask for the next ones early.
  char* at = into;
  for (std::size_t i = from; i < to; ++i) {
    if (i + prefetch_ahead < to) prefetch(places.start(table[i + prefetch_ahead]));
    const std::string_view line = places.raw(table[i]);
    std::memcpy(at, line.data(), line.size());
    at += line.size();
    if (lacks_line_end(line.back())) {
      const std::string_view end = lines.missing_line_end;
      std::memcpy(at, end.data(), end.size());
      at += end.size();
    }
  }
  return static_cast<std::size_t>(at - into);
}

// A table of lines put out in blocks that the threads of `crew` gather at once, a block for
// each in turn, and that go out in order. A line larger than a block goes out on its own.
// The table is cut into the blocks' lines first, each thread a part of it. Then each round,
// while the blocks of one set are gathered, one of the threads writes those the round
// before gathered into the other set: the writes take no thread's time from the gathering.
void write_table(const LinesToWrite& lines, Output& out, Crew& crew) {
  const std::span<const std::uint64_t> table = lines.places;
  const unsigned parts = crew.size();
  // Room for a line end beside a full block: only the last line of the input lacks one.
  constexpr std::size_t room = Output::max_size + LineEnds::most_missing;
  struct Slice {
    std::size_t from = 0;
    std::size_t to = 0;
    std::size_t size = 0;
    bool alone = false;  // one line larger than a block, which goes out as it stands
  };
  // Cut in turn, a round's lines would keep a thread from gathering while it cut the next's.
  std::vector<std::vector<Slice>> cuts(parts);
  crew.each(parts, [&](unsigned p) {
    const std::size_t to = Parts(table.size(), parts).end(p);
    for (std::size_t next = Parts(table.size(), parts).start(p); next < to;) {
      Slice slice{next, next, 0, false};
      while (next < to) {
        const std::size_t size = lines.lines.raw(table[next]).size();
        if (slice.to > slice.from && slice.size + size > Output::max_size) break;
        slice.size += size;
        slice.to = ++next;
        slice.alone = slice.size > Output::max_size;
        if (slice.alone) break;
      }
      cuts[p].push_back(slice);
    }
  });
  std::vector<Slice> slices;
  for (const std::vector<Slice>& part : cuts) slices.insert(slices.end(), part.begin(), part.end());
  cuts = {};
  // Round r gathers slices [r × parts, (r + 1) × parts) into set r % 2. Every block is
  // allocated before the first byte goes out, so running out of memory writes nothing.
  std::array<std::vector<std::unique_ptr<char[]>>, 2> sets;
  for (auto& set : sets) set.resize(parts);
  for (std::size_t k = 0; k < slices.size(); ++k) {
    std::unique_ptr<char[]>& block = sets[k / parts % 2][k % parts];
    if (!slices[k].alone && !block) block = std::make_unique_for_overwrite<char[]>(room);
  }
  const auto put = [&](std::size_t round) {
    for (std::size_t k = round * parts; k < std::min(slices.size(), (round + 1) * parts); ++k) {
      const Slice& slice = slices[k];
      if (!slice.alone) {
        out.put_block({sets[round % 2][k - round * parts].get(), slice.size});
        continue;
      }
      const std::string_view line = lines.lines.raw(table[slice.from]);
      out.put_block(line);
      out.put(line_end_owed(line.back(), lines.missing_line_end));
    }
  };
  const std::size_t rounds = (slices.size() + parts - 1) / parts;
  for (std::size_t round = 0; round < rounds; ++round) {
    crew.share(parts + 1, parts, [&](std::size_t task, unsigned) {
      if (task == 0) {
        if (round > 0) put(round - 1);
        return;
      }
      const std::size_t k = round * parts + task - 1;
      if (k >= slices.size() || slices[k].alone) return;
      char* const block = sets[round % 2][task - 1].get();
      slices[k].size = gather(lines, slices[k].from, slices[k].to, block);
    });
  }
  if (rounds > 0) put(rounds - 1);
}

}  // namespace

void write_lines(const LinesToWrite& lines, Output& out, Crew& crew) {
  const std::string_view input = lines.lines.bytes();
  // Bytes of whole lines; only the input's last line can lack its line end.
  const auto put_lines = [&](std::string_view bytes) {
    out.put(bytes);
    if (bytes.empty()) return;
    const std::string_view end = line_end_owed(bytes.back(), lines.missing_line_end);
    if (!end.empty()) out.put(end);
  };
  if (lines.order == LinesToWrite::Order::as_read) {
    return put_lines(input);
  }
  if (lines.order == LinesToWrite::Order::runs_back) {
    const std::span<const std::size_t> runs = lines.runs;
    for (std::size_t r = runs.size(); r-- > 0;) {
      const std::size_t to = r + 1 < runs.size() ? runs[r + 1] : input.size();
      put_lines(input.substr(runs[r], to - runs[r]));
    }
    return;
  }
  const std::span<const std::uint64_t> table = lines.places;
  const LinePlaces& places = lines.lines;
  if (crew.size() > 1 && input.size() >= 2 * part_minimum) return write_table(lines, out, crew);
  // Sorted lines lie all over the input: ask for the next ones early.
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i + prefetch_ahead < table.size()) {
      prefetch(places.start(table[i + prefetch_ahead]));
    }
    put_lines(places.raw(table[i]));
  }
}

}  // namespace a_sort
