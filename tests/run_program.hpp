// Runs the built program as a process with given standard streams.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace a_sort::testing {

// A file is mapped by the program where it can be; a pipe is always read.
enum class In { file, pipe, directory, closed };
enum class Out { file, full, closed, broken_pipe };

struct Run {
  std::string input;
  In in = In::file;
  Out out = Out::file;
  bool ignore_sigpipe = false;
  std::size_t address_space = 0;  // a limit in bytes on the child's address space; 0: none
  std::vector<std::string> args;  // after the program's name
};

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 128 + the signal that ended the process
};

Result run_program(const Run& run);

}  // namespace a_sort::testing
