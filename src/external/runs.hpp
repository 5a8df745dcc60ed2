// An input too large for memory, sorted in runs: blocks of it, each sorted in memory as a
// whole input is and written to a temporary file of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "external/memory_budget.hpp"
#include "external/temp_file.hpp"
#include "facts/input_form.hpp"
#include "platform/threads.hpp"
#include "streams/input.hpp"
#include "streams/line_reader.hpp"

namespace a_sort {

// A sorted run: lines in order, each with its line end. Runs are kept in input order, so on
// equal keys the earlier run's line goes first.
struct Run {
  static constexpr std::uint64_t nowhere = std::numeric_limits<std::uint64_t>::max();
  TempFile file;
  std::uint64_t size = 0;
  // The input's last line when it had no line end: where it starts in the file and its size
  // without the line end it was given, which took no part in its key.
  std::uint64_t unterminated_at = nowhere;
  std::uint64_t unterminated_size = 0;
  // How many merges while reading its lines went through: runs of one level are of about one
  // size.
  unsigned level = 0;
};

// The input after its first block. Each byte read is weighed for the encoding; while the
// sample is open, bytes can be read ahead to close it and are handed out later.
class RestOfInput {
 public:
  RestOfInput(std::FILE* in, InputForm& form) : in_(in), form_(form) {}

  // As read_some: fewer than `size` bytes only at the end of the input.
  std::size_t read(char* into, std::size_t size);

  // Reads ahead until the encoding is settled or the input ends, before lines that may
  // hold bytes above 0x7F are sorted.
  void settle_encoding();

 private:
  std::FILE* in_;
  InputForm& form_;
  std::string ahead_;  // read ahead, not yet handed out
  std::size_t ahead_from_ = 0;
  bool at_end_ = false;
};

// RestOfInput as a stream for LineReader.
struct RestStream {
  RestOfInput* rest;
  std::size_t operator()(std::uint64_t, char* into, std::size_t size) const {
    return rest->read(into, size);
  }
};

// Sorts whole lines into runs, appended in input order.
class RunMaker {
 public:
  RunMaker(const Budget& budget, InputForm& form, Crew& crew)
      : budget_(budget), form_(form), crew_(crew) {}

  // Lines that each end in a LF: sorted at most budget.run_lines at a time (fewer when a
  // sort runs out of memory), each part a run. Where `more` lines follow, a last part that
  // would make a smaller run waits for them: the bytes of it are returned, to be given
  // again at the head of the lines that follow.
  std::size_t add_lines(std::string_view lines, bool more = false);

  // The input's last line, which has no line end.
  void add_unterminated(std::string_view line);

  // The next line of `in`, which does not fit its buffer: copied on through it until its LF.
  void add_long_line(LineReader<RestStream>& in);

  std::vector<Run>& runs() { return runs_; }

 private:
  void add_run(Run run);

  const Budget& budget_;
  InputForm& form_;
  Crew& crew_;
  std::size_t run_lines_ = 0;  // 0: budget_.run_lines
  std::vector<Run> runs_;
};

// The rest of `in` after `first` (a full block: see read_all), sorted in runs. The block
// is used for the rest, then freed.
std::vector<Run> sort_in_runs(std::FILE* in, std::unique_ptr<Input> first, InputForm& form,
                              const Budget& budget, Crew& crew);

// An input held whole in `input` but too large for its in-memory sort, sorted in runs.
std::vector<Run> sort_in_runs(std::unique_ptr<Input> input, InputForm& form, const Budget& budget,
                              Crew& crew);

}  // namespace a_sort
