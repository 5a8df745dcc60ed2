// Runs the built program as a process with given standard streams.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace a_sort::testing {

enum class In { file, pipe, directory, closed };
// `onto_input`: the input file itself, opened for writing without truncating it
// (`a_sort < f 1<>f`).
enum class Out { file, full, closed, broken_pipe, onto_input };

struct Run {
  std::string input;
  std::size_t input_times = 1;  // the input given this many times over, one after another
  In in = In::file;
  Out out = Out::file;
  bool ignore_sigpipe = false;
  bool err_closed = false;          // standard error closed rather than captured
  std::size_t address_space = 0;    // a limit in bytes on the child's address space; 0: none
  std::size_t file_size = 0;        // a limit in bytes on each file the child writes; 0: none
  std::size_t open_files = 0;       // a limit on the files the child holds open; 0: none
  std::size_t inherited_files = 0;  // descriptors left open to the program, as a caller may
  // A control group's folder the child joins before it starts the program; empty: none.
  std::string control_group;
  std::string program;            // a program to run instead of the built one
  std::vector<std::string> args;  // after the program's name
  std::vector<std::string> env;   // NAME=value, set for the program
  // Runs beside the program, given the input file's path and whether the program still runs.
  std::function<void(const std::string& input_path, const std::function<bool()>& running)>
      meanwhile;
  // Runs in the child process instead of the program, with the streams and the environment
  // set as for it; what it returns is the exit status.
  std::function<int()> instead;
  // Given the output file to read instead of its bytes in Result::out: for an output larger
  // than the test should hold.
  std::function<void(std::istream& out)> read_out;
};

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended the process
};

Result run_program(const Run& run);

}  // namespace a_sort::testing
