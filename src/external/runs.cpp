#include "external/runs.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "external/merge.hpp"
#include "external/tie_room.hpp"
#include "facts/line_ends_by_part.hpp"
#include "facts/line_feeds.hpp"
#include "sort/lines.hpp"
#include "sort/sort.hpp"
#include "sorted_output.hpp"
#include "streams/output.hpp"

namespace a_sort {
namespace {

// The first `count` lines of `lines` (each ends in a LF), or all of them. The LFs are
// counted on every thread, and only the part where the last line ends is searched.
std::string_view first_lines(std::string_view lines, std::size_t count, Crew& crew) {
  if (lines.size() <= count) return lines;
  const LineEndsByPart counted = count_line_ends(lines, crew);
  std::size_t part = 0;  // the one that holds the count-th LF
  for (; part < counted.ends.size() && counted.ends[part] < count; ++part) {
    count -= counted.ends[part];
  }
  if (part == counted.ends.size()) return lines;  // fewer lines than `count`
  const char* p = lines.data() + counted.parts.start(static_cast<unsigned>(part));
  const char* const end = lines.data() + lines.size();
  for (std::size_t n = 0; n < count; ++n) {
    p = line_after(p, end);
  }
  return lines.substr(0, static_cast<std::size_t>(p - lines.data()));
}

}  // namespace

std::size_t RestOfInput::read(char* into, std::size_t size) {
  std::size_t got = std::min(size, ahead_.size() - ahead_from_);
  std::memcpy(into, ahead_.data() + ahead_from_, got);
  ahead_from_ += got;
  if (ahead_from_ == ahead_.size()) {
    std::string().swap(ahead_);
    ahead_from_ = 0;
  }
  if (got < size && !at_end_) {
    const std::size_t read = read_some(in_, into + got, size - got);
    form_.read_on({into + got, read});
    at_end_ = read < size - got;
    if (at_end_) form_.read_to_end();
    got += read;
  }
  return got;
}

void RestOfInput::settle_encoding() {
  while (form_.encoding_open() && !at_end_) {
    char piece[4096];
    const std::size_t read = read_some(in_, piece, sizeof piece);
    form_.read_on({piece, read});
    at_end_ = read < sizeof piece;
    if (at_end_) form_.read_to_end();
    ahead_.append(piece, read);
  }
}

void RunMaker::add_run(Run run) {
  runs_.push_back(std::move(run));
  // Each run holds a file open; past what may be open, some are merged while reading: the
  // runs of the lowest level that has two or more (half the runs kept at most, the merge's
  // share of memory), into one of the level above. So every byte is merged once a level,
  // and the levels stay in order, the highest first.
  const std::size_t most = std::max<std::size_t>(budget_.open_runs / 2, 2);
  // The block stays; the merge takes the share of a sort's tables.
  const std::size_t memory = std::min(budget_.merge, budget_.sorting);
  while (runs_.size() >= std::max<std::size_t>(budget_.open_runs, 2)) {
    std::size_t from = 0;
    std::size_t width = 0;
    for (std::size_t start = 0, end = 0; start < runs_.size(); start = end) {
      for (end = start; end < runs_.size() && runs_[end].level == runs_[start].level;) ++end;
      if (end - start >= 2 && (width == 0 || runs_[start].level < runs_[from].level)) {
        from = start;
        width = std::min(end - start, most);
      }
    }
    if (width == 0) {  // each level a run: the two that hold the fewest bytes
      width = 2;
      from = fewest_bytes(runs_, width);
    }
    merge_window(runs_, from, width, memory, form_);
  }
}

std::size_t RunMaker::add_lines(std::string_view lines, bool more) {
  if (run_lines_ == 0) run_lines_ = budget_.run_lines;
  bool made = false;  // a run of these lines
  while (!lines.empty()) {
    const std::string_view part = first_lines(lines, run_lines_, crew_);
    // Fewer runs, each as large as the budget allows, make a cheaper merge.
    if (more && made && part.size() == lines.size()) return part.size();
    Run run;
    try {
      const Lines sorting(part, form_.line_ends, form_.encoding);
      const Sorted sorted = sort_lines(sorting, crew_, run_tie_room(budget_, run_lines_));
      run.file = TempFile::create();
      // No larger than the run: a small block then costs no large buffer.
      Output out(run.file.stream(), temp_write_failure(), part.size());
      write_lines(to_write(sorting, sorted), out, crew_);
      out.finish();
      run.size = out.written();
    } catch (const std::bad_alloc&) {
      if (run_lines_ == 1) throw;
      run_lines_ /= 2;  // this part again, in smaller ones
      continue;
    }
    add_run(std::move(run));
    made = true;
    lines.remove_prefix(part.size());
  }
  return 0;
}

void RunMaker::add_unterminated(std::string_view line) {
  Run run;
  run.file = TempFile::create();
  Output out(run.file.stream(), temp_write_failure());
  out.put(line);
  out.put(form_.line_ends.owed_by(line));
  out.finish();
  run.size = out.written();
  run.unterminated_at = 0;
  run.unterminated_size = line.size();
  add_run(std::move(run));
}

void RunMaker::add_long_line(LineReader<RestStream>& in) {
  Run run;
  run.file = TempFile::create();
  Output out(run.file.stream(), temp_write_failure());
  const auto passed = in.pass_line([&](std::string_view piece) { out.put(piece); });
  if (passed.ended) {
    form_.line_ends.first_line_ends(passed.before);  // this may be the first line
  } else {
    // The input ends inside the line: its last line, with no line end.
    out.put(form_.line_ends.missing());
    run.unterminated_at = 0;
    run.unterminated_size = passed.size;
  }
  out.finish();
  run.size = out.written();
  add_run(std::move(run));
}

std::vector<Run> sort_in_runs(std::FILE* in, std::unique_ptr<Input> first, InputForm& form,
                              const Budget& budget, Crew& crew) {
  RunMaker maker(budget, form, crew);
  RestOfInput rest(in, form);
  LineReader reader(first->data.get(), first->capacity, first->size, RestStream{&rest});
  for (;;) {
    const std::string_view lines = reader.lines();
    // Lines are sorted by the input's encoding: once a byte above 0x7F has been read, not
    // before the sample is read whole.
    rest.settle_encoding();
    if (!lines.empty()) {
      reader.put_back(maker.add_lines(lines, !reader.at_end()));
    } else if (reader.at_end()) {
      if (!reader.rest().empty()) maker.add_unterminated(reader.rest());
      break;
    } else {
      maker.add_long_line(reader);
    }
  }
  return std::move(maker.runs());
}

std::vector<Run> sort_in_runs(std::unique_ptr<Input> input, InputForm& form, const Budget& budget,
                              Crew& crew) {
  RunMaker maker(budget, form, crew);
  const std::string_view bytes = input->view();
  const char* const last = find_last_line_feed(bytes.data(), bytes.data() + bytes.size());
  const std::size_t whole = last ? static_cast<std::size_t>(last + 1 - bytes.data()) : 0;
  maker.add_lines(bytes.substr(0, whole));
  if (whole < bytes.size()) maker.add_unterminated(bytes.substr(whole));
  return std::move(maker.runs());
}

}  // namespace a_sort
