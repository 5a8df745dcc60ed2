// The whole filter in the test's own process or a child of it, within a budget the test sets,
// so that runs, merges and temporary files also run where a process under a memory limit
// cannot: under AddressSanitizer, which reserves far more address space than such a limit
// allows.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "external/memory_budget.hpp"
#include "read_stream.hpp"
#include "run_program.hpp"
#include "sort_filter.hpp"

namespace a_sort::testing {

// Writes `input` into `fd` in small writes of irregular sizes, none across a multiple of
// 64 KiB (where a pipe's reader hands on what it has read, be it the pipe's room or a
// multiple of it), with a pause at each multiple and now and then between, so that the
// reader has most pieces before the next comes; false when a write fails.
inline bool write_paced(int fd, const std::string& input) {
  std::mt19937 rng(26);
  constexpr std::size_t piece = std::size_t{1} << 16;
  for (std::size_t done = 0; done < input.size();) {
    const std::size_t to =
        std::min({input.size(), done + 1 + rng() % 9000, (done / piece + 1) * piece});
    while (done < to) {
      const ssize_t n = write(fd, input.data() + done, to - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    if (done % piece == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    } else if (rng() % 16 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  return true;
}

// The filter within `budget`, the input from a file or through a pipe, there written at
// once or `paced` (see write_paced).
inline Result sort_within(const std::string& input, const Budget& budget, bool pipe_in,
                          bool paced = false) {
  std::FILE* in = nullptr;
  std::thread writer;
  if (pipe_in) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    writer = std::thread([fd = fds[1], &input, paced] {
      // A filter that fails stops reading: then the write fails rather than raise SIGPIPE.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      if (paced) {
        write_paced(fd, input);
      } else {
        for (std::size_t done = 0; done < input.size();) {
          const ssize_t n = write(fd, input.data() + done, input.size() - done);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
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
  std::fclose(in);
  if (writer.joinable()) writer.join();
  result.err = read_stream(err);
  std::fclose(err);
  std::FILE* written = std::fopen(out_path, "rb");
  result.out = read_stream(written);
  std::fclose(written);
  unlink(out_path);
  return result;
}

// `run` under its address-space limit: the program as a process; under AddressSanitizer, the
// filter in a child of this process without the limit, within the budget of that limit (as if
// the program held none of it).
inline Result run_limited(Run run) {
#if defined(__SANITIZE_ADDRESS__)
  // No limit is no budget to plan: the program as it is, as without the sanitizer.
  if (run.address_space != 0) {
    const Budget budget = plan_budget(run.address_space);
    run.address_space = 0;
    run.instead = [budget] { return sort_filter(stdin, stdout, stderr, budget); };
  }
#endif
  return run_program(run);
}

}  // namespace a_sort::testing
