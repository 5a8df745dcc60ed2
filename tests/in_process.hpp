// The whole filter in the test's own process, within a budget the test sets, so that runs,
// merges and temporary files also run where a process under a memory limit cannot: under
// AddressSanitizer, which reserves far more address space than such a limit allows.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "external/memory_budget.hpp"
#include "run_program.hpp"
#include "sort_filter.hpp"

namespace a_sort::testing {

inline std::string read_stream(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
  return s;
}

// The filter within `budget`, the input from a file or through a pipe.
inline Result sort_within(const std::string& input, const Budget& budget, bool pipe_in) {
  std::FILE* in = nullptr;
  std::thread writer;
  if (pipe_in) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    writer = std::thread([fd = fds[1], &input] {
      for (std::size_t done = 0; done < input.size();) {
        const ssize_t n = write(fd, input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(fd);
    });
    in = fdopen(fds[0], "rb");
  } else {
    in = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
  }
  char out_path[] = "/tmp/a_sort_in_process_test_XXXXXX";
  const int out_fd = mkstemp(out_path);
  std::FILE* out = fdopen(out_fd, "wb");
  std::FILE* err = std::tmpfile();
  if (!in || !out || !err) throw std::runtime_error("cannot open the filter's streams");
  Result result;
  result.status = sort_filter(in, out, err, budget);
  if (writer.joinable()) writer.join();
  std::fclose(in);
  result.err = read_stream(err);
  std::fclose(err);
  std::FILE* written = std::fopen(out_path, "rb");
  result.out = read_stream(written);
  std::fclose(written);
  unlink(out_path);
  return result;
}

// `run` under its address-space limit: the program as a process, or under AddressSanitizer
// the filter in this process within the budget of that limit (as if the program held none of
// it), with TMPDIR as `run.env` sets it.
inline Result run_limited(const Run& run) {
#if defined(__SANITIZE_ADDRESS__)
  const std::string tmpdir = "TMPDIR=";
  const char* const old = std::getenv("TMPDIR");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  if (run.in != In::file && run.in != In::pipe) throw std::invalid_argument("no such input here");
  for (const std::string& e : run.env) {
    if (e.rfind(tmpdir, 0) != 0) throw std::invalid_argument("only TMPDIR is set in process");
    setenv("TMPDIR", e.c_str() + tmpdir.size(), 1);
  }
  const Result r = sort_within(run.input, plan_budget(run.address_space), run.in == In::pipe);
  if (saved) {
    setenv("TMPDIR", saved->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  return r;
#else
  return run_program(run);
#endif
}

}  // namespace a_sort::testing
