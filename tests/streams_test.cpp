// The streams in the test's own process: what read_all keeps of a file cut while it is read,
// and the filter's promise to close its output on every way out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "external/memory_budget.hpp"
#include "first_difference.hpp"
#include "messages.hpp"
#include "reference.hpp"
#include "sort_filter.hpp"
#include "streams/input.hpp"

namespace a_sort::testing {
namespace {

// The file being read and what read_all's block growth does to it: the first growth makes
// the file longer, so that the block fills and must grow again; the second cuts the file to
// `cut_to` bytes, fewer than were read, and fails or not as `second_fails` says.
struct Growth {
  std::string path;
  std::size_t cut_to = 0;
  bool second_fails = false;
  int calls = 0;
};
Growth growth;

void* grow_and_change_the_file(void* block, std::size_t size) {
  if (++growth.calls == 1) {
    std::FILE* f = std::fopen(growth.path.c_str(), "ab");
    std::fputs(std::string(100000, 'x').c_str(), f);
    std::fclose(f);
  } else if (growth.calls == 2) {
    if (truncate(growth.path.c_str(), static_cast<off_t>(growth.cut_to)) != 0) std::abort();
    if (growth.second_fails) return nullptr;
  }
  return std::realloc(block, size);
}

// Every way out of read_all drops the bytes read past the file's new end: when the block
// grows and the next read finds the end, and when memory runs out for the block to grow.
TEST(ReadAll, KeepsNothingPastTheEndOfAFileCutWhileRead) {
  std::string original;
  for (int i = 0; i < 20000; ++i) original += "\xE0\xE1\xE2\n";
  for (const bool second_fails : {false, true}) {
    char path[] = "/tmp/a_sort_streams_test_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, original.data(), original.size()), static_cast<ssize_t>(original.size()));
    close(fd);
    growth = {path, original.size() / 2, second_fails, 0};
    std::FILE* in = std::fopen(path, "rb");
    const std::unique_ptr<Input> input = read_all(in, SIZE_MAX, grow_and_change_the_file);
    std::fclose(in);
    unlink(path);
    SCOPED_TRACE(second_fails ? "the block cannot grow" : "the block grows");
    EXPECT_EQ(growth.calls, 2);
    EXPECT_EQ(input->complete, !second_fails);
    EXPECT_EQ(input->size, growth.cut_to) << "bytes kept";
    EXPECT_EQ(first_difference(input->view(), std::string_view(original).substr(0, growth.cut_to)),
              "");
  }
}

// An output stream that keeps what is written to it and counts its closings; its writes
// fail, or its closing, when told to.
struct Sink {
  std::string bytes;
  int closings = 0;
  int write_error = 0;
  int close_error = 0;
};

std::FILE* open_sink(Sink& sink) {
  cookie_io_functions_t io{};
  io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
    Sink& s = *static_cast<Sink*>(cookie);
    if (s.write_error != 0) {
      errno = s.write_error;
      return 0;
    }
    s.bytes.append(data, size);
    return static_cast<ssize_t>(size);
  };
  io.close = [](void* cookie) {
    Sink& s = *static_cast<Sink*>(cookie);
    ++s.closings;
    errno = s.close_error;
    return s.close_error != 0 ? -1 : 0;
  };
  return fopencookie(&sink, "w", io);
}

// The filter closes its output exactly once however it ends: sorted in memory or in runs,
// the input unreadable, the temporary folder missing, the output failing as it is written or
// as it is closed.
TEST(SortFilter, ClosesItsOutputOnEveryWayOut) {
  std::string input;
  for (int i = 0; i < 500; ++i) input += i % 2 ? "\xE1\xE0\n" : "\xE0\xE1\r\n";
  const Budget ample{std::size_t{1} << 20, std::size_t{1} << 16, std::size_t{1} << 20, 8, 16};
  const Budget small{64, 4, 256, 3, 4};
  // The program reads TMPDIR once: this test's own folder, removed for the case that needs
  // it missing.
  char folder[] = "/tmp/a_sort_streams_test_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("TMPDIR", folder, 1);
  struct Case {
    const char* name;
    Budget budget;
    bool unreadable = false;
    bool no_folder = false;
    int write_error = 0;
    int close_error = 0;
    std::string err;
  };
  const Case cases[] = {
      {.name = "sorted in memory", .budget = ample},
      {.name = "sorted in runs", .budget = small},
      {.name = "input unreadable", .budget = ample, .unreadable = true, .err = cannot_read(EISDIR)},
      {.name = "temporary folder missing",
       .budget = small,
       .no_folder = true,
       .err = cannot_write_temp(folder, ENOENT)},
      {.name = "write fails, in memory",
       .budget = ample,
       .write_error = ENOSPC,
       .err = cannot_write(ENOSPC)},
      {.name = "write fails, in runs",
       .budget = small,
       .write_error = ENOSPC,
       .err = cannot_write(ENOSPC)},
      {.name = "close fails", .budget = ample, .close_error = EIO, .err = cannot_write(EIO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.no_folder) rmdir(folder);
    std::FILE* in = c.unreadable ? std::fopen("/", "r") : std::tmpfile();
    ASSERT_NE(in, nullptr);
    if (!c.unreadable) {
      std::fwrite(input.data(), 1, input.size(), in);
      std::rewind(in);
    }
    Sink sink;
    sink.write_error = c.write_error;
    sink.close_error = c.close_error;
    std::FILE* out = open_sink(sink);
    std::FILE* err = std::tmpfile();
    const int status = sort_filter(in, out, err, c.budget);
    const int closings = sink.closings;
    if (closings == 0) std::fclose(out);  // left open: the fault, not to be leaked too
    std::fclose(in);
    std::string message(256, '\0');
    std::rewind(err);
    message.resize(std::fread(message.data(), 1, message.size(), err));
    std::fclose(err);
    EXPECT_EQ(closings, 1);
    EXPECT_EQ(status, c.err.empty() ? 0 : 2);
    EXPECT_EQ(message, c.err);
    if (c.err.empty()) {
      EXPECT_EQ(sink.bytes, reference_sort(input));
    }
    if (c.no_folder) mkdir(folder, 0700);
  }
  rmdir(folder);
}

}  // namespace
}  // namespace a_sort::testing
