// The streams in the test's own process: what read_all keeps of a file cut while it is read,
// the filter's promise to close its output on every way out, and its output into a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <string>

#include "external/memory_budget.hpp"
#include "first_difference.hpp"
#include "in_process.hpp"
#include "messages.hpp"
#include "reference.hpp"
#include "sort_filter.hpp"
#include "streams/input.hpp"

// Every new[] of this process with guard bytes after its room, checked when it is freed: a
// write past a block's end shows without a memory checker.
namespace {
constexpr std::size_t guard_front = 16;  // the size, in front, keeping the block aligned
constexpr std::size_t guard_after = 16;
constexpr unsigned char guard_byte = 0xA5;
std::atomic<std::size_t> guards_broken{0};
}  // namespace

void* operator new[](std::size_t size) {
  auto* const base = static_cast<unsigned char*>(std::malloc(guard_front + size + guard_after));
  if (!base) throw std::bad_alloc();
  std::memcpy(base, &size, sizeof size);
  std::memset(base + guard_front + size, guard_byte, guard_after);
  return base + guard_front;
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new[](size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete[](void* block) noexcept {
  if (!block) return;
  auto* const base = static_cast<unsigned char*>(block) - guard_front;
  std::size_t size = 0;
  std::memcpy(&size, base, sizeof size);
  for (std::size_t i = 0; i < guard_after; ++i) {
    if (base[guard_front + size + i] != guard_byte) {
      ++guards_broken;
      break;
    }
  }
  std::free(base);
}

void operator delete[](void* block, std::size_t) noexcept { operator delete[](block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete[](block); }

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
  return grow_large_block(block, size);
}

// Two large blocks grown in turns, so that each finds the other's pages in its way and must
// move: after every growth each holds the bytes written to it, and the new room can be
// written to its end.
TEST(LargeBlock, KeepsItsBytesThroughEveryGrowth) {
  const auto byte_at = [](int which, std::size_t i) {
    return static_cast<char>((i * 7 + i / 4099 + static_cast<std::size_t>(which) * 101) % 251);
  };
  void* blocks[2] = {nullptr, nullptr};
  std::size_t sizes[2] = {0, 0};
  for (std::size_t size = 1; size < (std::size_t{24} << 20); size = size * 2 + 4093) {
    for (int which = 0; which < 2; ++which) {
      void* grown = grow_large_block(blocks[which], size);
      ASSERT_NE(grown, nullptr) << size << " bytes";
      blocks[which] = grown;
      char* const bytes = static_cast<char*>(grown);
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < sizes[which]; ++i) wrong += bytes[i] != byte_at(which, i);
      EXPECT_EQ(wrong, 0u) << "block " << which << " grown from " << sizes[which] << " to " << size
                           << " bytes";
      for (std::size_t i = sizes[which]; i < size; ++i) bytes[i] = byte_at(which, i);
      sizes[which] = size;
    }
  }
  // Asking for less keeps the block and its bytes.
  char* const kept = static_cast<char*>(grow_large_block(blocks[0], 1));
  ASSERT_EQ(kept, blocks[0]);
  EXPECT_EQ(kept[sizes[0] - 1], byte_at(0, sizes[0] - 1));
  for (void* block : blocks) free_large_block(block);
  free_large_block(nullptr);
}

// A block grown until the address space left runs out, in a child process whose address
// space is limited: a growth that fails gives null and leaves the block with every byte it
// held, as the input's first block must when it is all that memory takes.
TEST(LargeBlock, KeepsItsBytesWhenItCannotGrow) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's own memory would be limited with the block's";
#endif
  const auto byte_at = [](std::size_t i) { return static_cast<char>((i * 13 + i / 4099) % 253); };
  const auto grow_until_full = [&] {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (!statm || std::fscanf(statm, "%llu", &pages) != 1) std::_Exit(2);
    std::fclose(statm);
    const rlim_t in_use = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{in_use + (rlim_t{40} << 20), in_use + (rlim_t{40} << 20)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    char* block = nullptr;
    std::size_t size = 0;
    int failures = 0;
    const auto holds_its_bytes = [&] {
      for (std::size_t i = 0; i < size; ++i) {
        if (block[i] != byte_at(i)) return false;
      }
      return true;
    };
    for (std::size_t wanted = 4096; failures < 3 && wanted > size;) {
      char* grown = static_cast<char*>(grow_large_block(block, wanted));
      if (!grown) {
        ++failures;
        if (!holds_its_bytes()) std::_Exit(4);
        wanted = size + (wanted - size) / 2;  // a smaller step, which may fit
        continue;
      }
      block = grown;
      if (!holds_its_bytes()) std::_Exit(4);
      for (std::size_t i = size; i < wanted; ++i) block[i] = byte_at(i);
      size = wanted;
      wanted = wanted * 2 + 4093;
    }
    if (!holds_its_bytes()) std::_Exit(4);
    free_large_block(block);
    std::_Exit(failures > 0 && size >= (std::size_t{8} << 20) ? 0 : 5);
  };
  EXPECT_EXIT(grow_until_full(), ::testing::ExitedWithCode(0), "");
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

// What a file's first block growth does to it, before a large file is read in parts: cuts
// it to `cut_to` bytes, or makes it `grown_by` bytes longer.
struct FirstGrowth {
  std::string path;
  std::size_t cut_to = SIZE_MAX;
  std::size_t grown_by = 0;
  int calls = 0;
};
FirstGrowth first_growth;

void* grow_and_change_the_file_once(void* block, std::size_t size) {
  if (++first_growth.calls == 1) {
    if (first_growth.cut_to != SIZE_MAX &&
        truncate(first_growth.path.c_str(), static_cast<off_t>(first_growth.cut_to)) != 0) {
      std::abort();
    }
    std::FILE* f = std::fopen(first_growth.path.c_str(), "ab");
    std::fputs(std::string(first_growth.grown_by, 'y').c_str(), f);
    std::fclose(f);
  }
  return grow_large_block(block, size);
}

// A large file read in a part for each thread: every byte in its place, and when the file
// is cut or grows before the parts are read, what it then holds.
TEST(ReadAll, ReadsALargeFileInPartsAsItStands) {
  std::string original;
  for (int i = 0; original.size() < (std::size_t{36} << 20); ++i) {
    original += std::to_string(i) + " \xE0\xE1\xE2\n";
  }
  struct Case {
    const char* what;
    std::size_t cut_to;
    std::size_t grown_by;
  };
  const Case cases[] = {{"as it stands", SIZE_MAX, 0},
                        {"cut inside its third part", original.size() / 8 * 3 - 5, 0},
                        {"cut to one byte", 1, 0},
                        {"grown", SIZE_MAX, 100000}};
  for (const unsigned threads : {1u, 2u, 3u, 8u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
      char path[] = "/tmp/a_sort_streams_test_XXXXXX";
      const int fd = mkstemp(path);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, original.data(), original.size()), static_cast<ssize_t>(original.size()));
      close(fd);
      first_growth = {path, c.cut_to, c.grown_by, 0};
      std::FILE* in = std::fopen(path, "rb");
      Crew crew(threads);
      const std::unique_ptr<Input> input =
          read_all(in, SIZE_MAX, grow_and_change_the_file_once, &crew);
      std::fclose(in);
      unlink(path);
      const std::string expected = original.substr(0, c.cut_to) + std::string(c.grown_by, 'y');
      EXPECT_TRUE(input->complete);
      EXPECT_EQ(first_difference(input->view(), expected), "");
    }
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

#ifdef F_SETPIPE_SZ
// Into a pipe the filter writes a megabyte before it waits for the reader, where the system
// lets a pipe hold that much: with the pipe's default room (64 KiB) the reader and the writer
// would take turns sixteen times as often. Shown on a pipe that is not read until the filter
// is done, and that fails a write which would have to wait.
TEST(SortFilter, WritesAMegabyteIntoAPipeBeforeItsReaderTakesAny) {
  std::size_t most = 0;
  std::ifstream("/proc/sys/fs/pipe-max-size") >> most;
  if (most < (std::size_t{1} << 20)) GTEST_SKIP() << "skipped: pipes may hold " << most << " bytes";
  std::string input;
  for (unsigned i = 0; input.size() < 1000000; ++i) {
    input +=
        std::string(1 + i % 7, static_cast<char>(0xE0 + i % 32)) + " " + std::to_string(i) + "\n";
  }
  std::FILE* in = std::tmpfile();
  ASSERT_NE(in, nullptr);
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  std::FILE* out = fdopen(ends[1], "w");
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(sort_filter(in, out, err, plan_budget(std::size_t{1} << 28, 2)), 0) << read_stream(err);
  std::string written;
  char buffer[65536];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
    written.append(buffer, static_cast<std::size_t>(n));
  close(ends[0]);
  std::fclose(in);
  std::fclose(err);
  EXPECT_EQ(first_difference(written, reference_sort(input)), "");
}
#endif

// The filter closes its output exactly once however it ends: sorted in memory or in runs,
// the input unreadable, the temporary folder missing, the output failing as it is written or
// as it is closed.
TEST(SortFilter, ClosesItsOutputOnEveryWayOut) {
  std::string input;
  for (int i = 0; i < 500; ++i) input += i % 2 ? "\xE1\xE0\n" : "\xE0\xE1\r\n";
  const Budget ample{.in_memory = std::size_t{1} << 20,
                     .run_lines = std::size_t{1} << 16,
                     .merge = std::size_t{1} << 20,
                     .fan_in = 8,
                     .open_runs = 16};
  const Budget small{.in_memory = 64, .run_lines = 4, .merge = 256, .fan_in = 3, .open_runs = 4};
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
    const std::string message = read_stream(err);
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

// The output is gathered in blocks of 1 MiB, on each thread of several: a block filled to
// the byte by the input's last line, which has no line end, and sorts first (alone, or with
// the line after it), takes that line's line end too, LF or CR LF, and not a byte past its
// room (see the guard above).
TEST(SortFilter, GathersABlockOfOutputFilledToTheByteWithinItsRoom) {
  constexpr std::size_t block = std::size_t{1} << 20;
  std::mt19937 rng(12);
  for (const std::string end : {"\n", "\r\n"}) {
    for (const std::size_t last : {block - 64, block}) {
      // Lines of 64 bytes with their line end, after a last line of the first letter alone.
      std::string input;
      for (int i = 0; i < 20000; ++i) {
        input += '\xE1';
        while (input.size() % 64 < 64 - end.size()) input += static_cast<char>(0xE0 + rng() % 32);
        input += end;
      }
      input += std::string(last, '\xE0');
      const std::string expected = reference_sort(input);
      for (const unsigned threads : {2u, 8u}) {
        Budget budget = plan_budget(std::uint64_t{1} << 30, threads);
        const std::size_t broken = guards_broken;
        const Result r = sort_within(input, budget, false);
        const std::string where = "line end \"" + escaped(end) + "\", last line of " +
                                  std::to_string(last) + " bytes, " + std::to_string(threads) +
                                  " threads";
        EXPECT_EQ(r.status, 0) << where << ": " << r.err;
        EXPECT_EQ(guards_broken - broken, 0u) << where << ": a write past a block's room";
        EXPECT_EQ(first_difference(r.out, expected), "") << where;
      }
    }
  }
}

}  // namespace
}  // namespace a_sort::testing
