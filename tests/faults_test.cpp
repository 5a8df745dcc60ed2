// The program as a process when its streams or its memory fail: one message, status 2, and
// nothing half-written presented as success.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "cp1251.hpp"
#include "run_program.hpp"

namespace a_sort::testing {
namespace {

using namespace std::string_literals;

std::string cannot_write(int error) {
  return "a_sort: cannot write standard output: "s + std::strerror(error) + "\n";
}

std::string cannot_read(int error) {
  return "a_sort: cannot read standard input: "s + std::strerror(error) + "\n";
}

// Small output fails only when it is flushed at the end; output larger than the program's
// buffers fails in the middle of writing.
const std::string small_input = cp1251("б\nа\n");
const std::string large_input = [] {
  std::string s;
  for (int i = 0; i < 400000; ++i) s += cp1251(i % 2 ? "яблоко\n" : "абажур, -а, м.\n");
  return s;
}();

struct OutputFault {
  const char* name;
  Out out;
  bool ignore_sigpipe;
  int status;
  std::string err;
};

void PrintTo(const OutputFault& f, std::ostream* os) { *os << f.name; }

class WriteFaults : public ::testing::TestWithParam<OutputFault> {};

TEST_P(WriteFaults, EndWithOneMessage) {
  const OutputFault& f = GetParam();
  for (const std::string* input : {&small_input, &large_input}) {
    const Result r =
        run_program({.input = *input, .out = f.out, .ignore_sigpipe = f.ignore_sigpipe});
    EXPECT_EQ(r.status, f.status) << input->size() << " bytes in";
    EXPECT_EQ(r.err, f.err) << input->size() << " bytes in";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteFaults,
    ::testing::Values(OutputFault{"full", Out::full, false, 2, cannot_write(ENOSPC)},
                      OutputFault{"closed", Out::closed, false, 2, cannot_write(EBADF)},
                      OutputFault{"pipe_reader_gone_sigpipe_ignored", Out::broken_pipe, true, 2,
                                  cannot_write(EPIPE)},
                      // Killed by the signal, as filters are: quietly.
                      OutputFault{"pipe_reader_gone", Out::broken_pipe, false, 128 + SIGPIPE, ""}),
    [](const ::testing::TestParamInfo<OutputFault>& p) { return std::string(p.param.name); });

TEST(ReadFaults, EndWithOneMessageAndNoOutput) {
  struct Case {
    In in;
    int error;
  };
  for (const Case& c : {Case{In::directory, EISDIR}, Case{In::closed, EBADF}}) {
    const Result r = run_program({.input = small_input, .in = c.in});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, cannot_read(c.error));
    EXPECT_EQ(r.out, "");
  }
}

TEST(MemoryFaults, OutOfMemoryWritesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  // About 8 MiB go to the program's code and libraries; the rest cannot hold the input read
  // from a pipe (one long line), or holds the input but not the table of its lines (lines
  // out of order, so that they must be sorted).
  constexpr std::size_t limit = std::size_t{72} << 20;
  std::string out_of_order;
  for (int i = 0; i < (4 << 20); ++i) out_of_order += "\xE1\n\xE0\n";
  const testing::Run runs[] = {
      {.input = std::string(std::size_t{64} << 20, '\xE0'), .in = In::pipe},
      {.input = out_of_order, .in = In::file},
      {.input = out_of_order, .in = In::pipe}};
  for (testing::Run run : runs) {
    run.address_space = limit;
    const Result r = run_program(run);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "a_sort: out of memory\n");
    EXPECT_TRUE(r.out.empty()) << r.out.size() << " bytes written";
  }
  // The same limit leaves enough for a small input: the failure above is the memory's.
  const Result r = run_program({.input = small_input, .address_space = limit});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, cp1251("а\nб\n"));
}

}  // namespace
}  // namespace a_sort::testing
