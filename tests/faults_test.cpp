// The program as a process when its streams or its memory fail: one message, status 2, and
// nothing half-written presented as success.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "cp1251.hpp"
#include "first_difference.hpp"
#include "in_process.hpp"
#include "messages.hpp"
#include "run_program.hpp"

namespace a_sort::testing {
namespace {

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

// Inputs too large for the memory limit are sorted in runs through temporary files: one long
// line through a pipe, or lines the limit holds but not the table of (lines out of order, so
// that they must be sorted), come out as the model has them.
TEST(MemoryFaults, InputsLargerThanTheLimitSortInRuns) {
  constexpr std::size_t limit = std::size_t{72} << 20;
  // Too many lines for the model to sort quickly: their order is plain.
  std::string out_of_order;
  std::string in_order;
  for (int i = 0; i < (4 << 20); ++i) out_of_order += "\xE1\n\xE0\n";
  for (int i = 0; i < (4 << 20); ++i) in_order += "\xE0\n";
  for (int i = 0; i < (4 << 20); ++i) in_order += "\xE1\n";
  const std::string long_line(std::size_t{64} << 20, '\xE0');
  struct Case {
    testing::Run run;
    std::string expected;
  };
  const Case cases[] = {{{.input = long_line, .in = In::pipe}, long_line + "\n"},
                        {{.input = out_of_order, .in = In::file}, in_order},
                        {{.input = out_of_order, .in = In::pipe}, in_order}};
  for (Case c : cases) {
    c.run.address_space = limit;
    const Result r = run_limited(c.run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(first_difference(r.out, c.expected), "");
  }
}

// The encoding does not hang on the memory limit: ASCII lines, more than a run's block of
// them, then Russian lines in UTF-8 or in Windows-1251. The ASCII lines have the empty key
// and keep their order, before the Russian ones.
TEST(MemoryFaults, EncodingPastTheFirstBlockIsTheInputs) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  std::string head;
  for (int i = 0; head.size() < (std::size_t{40} << 20); ++i)
    head += "line " + std::to_string(i) + "\n";
  const std::string words = "жаба\nёлка\nавиа\nЕжевика\nюла\nборщ\nавиа-\n";
  const std::string sorted = "авиа\nавиа-\nборщ\nЕжевика\nёлка\nжаба\nюла\n";
  for (const bool utf8 : {true, false}) {
    const std::string tail = utf8 ? words : testing::cp1251(words);
    const std::string expected = head + (utf8 ? sorted : testing::cp1251(sorted));
    for (const std::size_t limit : {std::size_t{0}, std::size_t{72} << 20}) {
      const Result r = run_program({.input = head + tail, .address_space = limit});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(first_difference(r.out, expected), "")
          << (utf8 ? "UTF-8" : "Windows-1251") << ", limit " << limit;
    }
  }
}

// Out of memory is left only for a limit that holds hardly more than the program itself:
// from the least limit a small input sorts under, upwards, a large input either sorts right
// or ends with the one message and nothing written, and both are seen.
TEST(MemoryFaults, OutOfMemoryWritesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  constexpr std::size_t step = std::size_t{512} << 10;
  std::size_t least = std::size_t{4} << 20;
  while (run_program({.input = small_input, .address_space = least}).status != 0) {
    least += step;
    ASSERT_LT(least, std::size_t{64} << 20) << "a small input sorts under no limit tried";
  }
  std::string out_of_order;
  std::string expected;
  for (int i = 0; i < (1 << 20); ++i) out_of_order += "\xE1\n\xE0\n";
  for (int i = 0; i < (1 << 20); ++i) expected += "\xE0\n";
  for (int i = 0; i < (1 << 20); ++i) expected += "\xE1\n";
  bool failed = false;
  bool sorted = false;
  // The large input needs more than the small one: its data, and an output buffer of 1 MiB
  // where the small one's is the size of its output.
  const std::size_t most = least + (std::size_t{6} << 20);
  for (std::size_t limit = least; limit < most; limit += step) {
    const Result r = run_program({.input = out_of_order, .address_space = limit});
    if (r.status == 0) {
      sorted = true;
      EXPECT_EQ(first_difference(r.out, expected), "") << limit << " bytes allowed";
    } else {
      failed = true;
      EXPECT_EQ(r.status, 2) << limit << " bytes allowed";
      EXPECT_EQ(r.err, "a_sort: out of memory\n") << limit << " bytes allowed";
      EXPECT_TRUE(r.out.empty()) << r.out.size() << " bytes written under " << limit;
    }
  }
  EXPECT_TRUE(failed) << "no limit from " << least << " bytes up ran out of memory";
  EXPECT_TRUE(sorted) << "no limit up to " << most << " bytes sorted";
}

}  // namespace
}  // namespace a_sort::testing
