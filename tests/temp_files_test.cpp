// The program as a process under a memory limit several times smaller than its input (under
// AddressSanitizer, the filter in a child process within that limit's budget: see
// run_limited): sorted in runs through temporary files, the model's bytes out, and nothing
// left behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "external/split_merge.hpp"
#include "first_difference.hpp"
#include "generated_lines.hpp"
#include "in_process.hpp"
#include "messages.hpp"
#include "reference.hpp"
#include "run_program.hpp"
#include "sort_filter.hpp"
#include "unnamed_files_refused.hpp"

namespace a_sort::testing {
namespace {

// About 8 MiB go to the program's code and libraries.
constexpr std::size_t limit = std::size_t{24} << 20;

// Lines of every byte class, LF and CR LF mixed, some sharing their keys, ending without a
// line end: `size` bytes or a little more.
std::string large_input(std::size_t size, unsigned seed) {
  const std::vector<std::string> pool = generated_lines(seed, 20000);
  std::mt19937 rng(seed);
  std::string input;
  input.reserve(size + 400);
  while (input.size() < size) input += pool[rng() % pool.size()] + (rng() % 4 ? "\n" : "\r\n");
  input.pop_back();
  return input;
}

// A new, empty folder for one test's temporary files, removed with what is left in it.
class TempDir {
 public:
  TempDir() {
    char path[] = "/tmp/a_sort_temp_files_test_XXXXXX";
    if (!mkdtemp(path)) throw std::runtime_error("mkdtemp");
    path_ = path;
  }
  ~TempDir() {
    for (const std::string& name : entries()) unlink((path_ + "/" + name).c_str());
    rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path_.c_str())) {
      while (const dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
          names.push_back(e->d_name);
        }
      }
      closedir(dir);
    }
    return names;
  }

 private:
  std::string path_;
};

TEST(TempFiles, InputsSeveralTimesTheLimitSortAsInMemory) {
  const std::string plain = large_input(std::size_t{40} << 20, 1);
  // A line longer than the limit among the others, and a first line in CR LF.
  std::string long_line = "\xE1\xE0\r\n" + large_input(std::size_t{4} << 20, 2) + "\n";
  long_line += std::string(std::size_t{30} << 20, '\xE0') + "-\r\n";
  long_line += large_input(std::size_t{4} << 20, 3);
  for (const std::string* input : {&plain, static_cast<const std::string*>(&long_line)}) {
    const std::string expected = reference_sort(*input);
    for (const In in : {In::file, In::pipe}) {
      const TempDir temp;
      const Result r = run_limited(
          {.input = *input, .in = in, .address_space = limit, .env = {"TMPDIR=" + temp.path()}});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(first_difference(r.out, expected), "")
          << input->size() << " bytes from a " << (in == In::file ? "file" : "pipe");
      EXPECT_TRUE(temp.entries().empty());
    }
  }
}

TEST(TempFiles, UnusableFolderEndsWithOneMessageAndNoOutput) {
  const std::string input = large_input(std::size_t{40} << 20, 4);
  const TempDir temp;
  const std::string file = temp.path() + "/a_file";
  std::ofstream(file) << "not a folder";
  struct Case {
    std::string dir;
    int error;
  };
  for (const Case& c : {Case{file, ENOTDIR}, Case{temp.path() + "/missing", ENOENT}}) {
    const Result r =
        run_limited({.input = input, .address_space = limit, .env = {"TMPDIR=" + c.dir}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, cannot_write_temp(c.dir, c.error));
    EXPECT_TRUE(r.out.empty()) << r.out.size() << " bytes written";
  }
}

TEST(TempFiles, FullFolderEndsWithOneMessageAndNoOutput) {
  const TempDir temp;
  if (mount("tmpfs", temp.path().c_str(), "tmpfs", 0, "size=4m") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "): the full-disk case needs root";
  }
  const Result r = run_limited({.input = large_input(std::size_t{40} << 20, 5),
                                .address_space = limit,
                                .env = {"TMPDIR=" + temp.path()}});
  const std::vector<std::string> left = temp.entries();
  umount(temp.path().c_str());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, cannot_write_temp(temp.path(), ENOSPC));
  EXPECT_TRUE(r.out.empty()) << r.out.size() << " bytes written";
  EXPECT_TRUE(left.empty());
}

// A file-size limit (`ulimit -f`) is a write error with its message, never the end of the
// process by SIGXFSZ: the output cut at the limit, every byte before it right, when the output
// passes it (flushed at the end, written in the middle, merged from runs); nothing written
// when a temporary file passes it, for all runs are written before the first byte of output.
TEST(TempFiles, FileSizeLimitIsAWriteError) {
  const std::string small = large_input(std::size_t{200} << 10, 8);
  const std::string medium = large_input(std::size_t{6} << 20, 9);
  const std::string large = large_input(std::size_t{40} << 20, 10);
  struct Case {
    const char* name;
    const std::string* input;
    bool in_runs;  // under the memory limit, which sorts it in runs
    std::size_t file_size;
    bool temp_fails;  // a temporary file passes the limit, else the output does
  };
  const Case cases[] = {
      {"output flushed at the end", &small, false, small.size() / 2, false},
      {"output written in the middle", &medium, false, medium.size() / 3, false},
      // Each run holds part of the input, so all of them fit where the output does not.
      {"output merged from runs", &large, true, large.size() - 1, false},
      {"temporary file", &large, true, std::size_t{1} << 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir temp;
    const a_sort::testing::Run run{.input = *c.input,
                                   .address_space = c.in_runs ? limit : 0,
                                   .file_size = c.file_size,
                                   .env = {"TMPDIR=" + temp.path()}};
    // Under no memory limit the program itself, under the sanitizers too.
    const Result r = c.in_runs ? run_limited(run) : run_program(run);
    EXPECT_EQ(r.status, 2);
    if (c.temp_fails) {
      EXPECT_EQ(r.err, cannot_write_temp(temp.path(), EFBIG));
      EXPECT_TRUE(r.out.empty()) << r.out.size() << " bytes written";
    } else {
      EXPECT_EQ(r.err, cannot_write(EFBIG));
      EXPECT_EQ(r.out.size(), c.file_size);
      EXPECT_EQ(first_difference(r.out, reference_sort(*c.input).substr(0, r.out.size())), "");
    }
    EXPECT_TRUE(temp.entries().empty());
  }
}

// The processes that hold a file in `dir` open (its temporary files, already unlinked); to
// `files`, where given, each such file as the system names it: its path, and " (deleted)"
// once it is unlinked.
std::vector<pid_t> holding_files_in(const std::string& dir,
                                    std::vector<std::string>* files = nullptr) {
  std::vector<pid_t> pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  while (const dirent* e = readdir(proc)) {
    const pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    const std::string fds = "/proc/" + std::string(e->d_name) + "/fd";
    DIR* fd_dir = opendir(fds.c_str());
    if (!fd_dir) continue;
    bool holds = false;
    while (const dirent* f = readdir(fd_dir)) {
      char target[4096];
      const ssize_t n = readlink((fds + "/" + f->d_name).c_str(), target, sizeof target - 1);
      const std::string file(target, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      if (file.rfind(dir + "/", 0) == 0) {
        holds = true;
        if (!files) break;
        files->push_back(file);
      }
    }
    if (holds) pids.push_back(pid);
    closedir(fd_dir);
  }
  closedir(proc);
  return pids;
}

TEST(TempFiles, KilledWhileWritingRunsLeavesNothing) {
  const TempDir temp;
  bool seen = false;
  const Result r =
      run_limited({.input = large_input(std::size_t{60} << 20, 6),
                   .in = In::pipe,
                   .address_space = limit,
                   .env = {"TMPDIR=" + temp.path()},
                   .meanwhile = [&](const std::string&, const std::function<bool()>& running) {
                     while (running() && !seen) {
                       for (const pid_t pid : holding_files_in(temp.path())) {
                         kill(pid, SIGKILL);
                         seen = true;
                       }
                       std::this_thread::sleep_for(std::chrono::milliseconds(1));
                     }
                   }});
  ASSERT_TRUE(seen) << "the program ended before it was seen with a temporary file open";
  EXPECT_EQ(r.status, 128 + SIGKILL);
  EXPECT_TRUE(r.out.empty());
  EXPECT_TRUE(temp.entries().empty());
}

// Where the file system refuses unnamed files (forced: see unnamed_files_refused.hpp), each
// temporary file is made under a name and unlinked at once: a sort in runs, from a file and
// through a pipe, gives the model's bytes and leaves nothing.
TEST(TempFiles, NamedWhereUnnamedAreRefusedLeaveNothing) {
  const std::string input = large_input(std::size_t{40} << 20, 12);
  const std::string expected = reference_sort(input);
  const Budget budget = plan_budget(limit);
  for (const In in : {In::file, In::pipe}) {
    const TempDir temp;
    const Result r = run_program(
        {.input = input, .in = in, .env = {"TMPDIR=" + temp.path()}, .instead = [budget] {
           refuse_unnamed_files(true);
           const int status = sort_filter(stdin, stdout, stderr, budget);
           // Told apart from every status of the filter's.
           return unnamed_files_refused() > 0 ? status : 99;
         }});
    ASSERT_NE(r.status, 99) << "no temporary file was refused its unnamed way";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(first_difference(r.out, expected), "") << (in == In::file ? "file" : "pipe");
    EXPECT_EQ(temp.entries().size(), 0u) << "files left in the folder";
  }
}

// The same killed while it writes its runs leaves nothing, once every file it holds has gone
// from the folder: not in the instant between a file's making and its unlinking, where a kill
// leaves it (as the README says).
TEST(TempFiles, KilledWhileWritingNamedRunsLeavesNothing) {
  const TempDir temp;
  const Budget budget = plan_budget(limit);
  bool seen = false;
  std::vector<std::string> held;
  const Result r = run_program(
      {.input = large_input(std::size_t{60} << 20, 13),
       .in = In::pipe,
       .env = {"TMPDIR=" + temp.path()},
       .meanwhile =
           [&](const std::string&, const std::function<bool()>& running) {
             const std::string unlinked = " (deleted)";
             while (running() && !seen) {
               std::vector<std::string> files;
               const std::vector<pid_t> pids = holding_files_in(temp.path(), &files);
               if (!files.empty() &&
                   std::all_of(files.begin(), files.end(), [&](const std::string& f) {
                     return f.size() > unlinked.size() &&
                            f.compare(f.size() - unlinked.size(), unlinked.size(), unlinked) == 0;
                   })) {
                 for (const pid_t pid : pids) kill(pid, SIGKILL);
                 seen = true;
                 held = files;
               }
               std::this_thread::sleep_for(std::chrono::milliseconds(1));
             }
           },
       .instead =
           [budget] {
             refuse_unnamed_files(true);
             return sort_filter(stdin, stdout, stderr, budget);
           }});
  ASSERT_TRUE(seen) << "the program ended before it was seen with its temporary files unlinked";
  for (const std::string& file : held) {
    EXPECT_EQ(file.rfind(temp.path() + "/a_sort-", 0), 0u) << file << ": made without a name";
  }
  EXPECT_EQ(r.status, 128 + SIGKILL);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(temp.entries().size(), 0u) << "files left in the folder";
}

// Standard input, output and error closed, each alone and together, for an input sorted in
// memory and for one sorted in runs. No file the program opens may take a closed stream's
// number: a temporary file on descriptor 1 would receive the merge's output while the merge
// reads it, and grow until the disk is full. Each file the program writes is bounded by the
// input's size, so such a file ends the run (SIGXFSZ) rather than fills the disk. A closed
// output is seen before the first temporary file is made: with TMPDIR missing, the message
// is still the output's.
TEST(TempFiles, ClosedStandardStreamsEndAsDocumented) {
  const std::string large = large_input(std::size_t{40} << 20, 7);
  const std::string small = large.substr(0, large.find('\n', 1000) + 1);
  const std::string large_sorted = reference_sort(large);
  const TempDir temp;
  const std::string missing = temp.path() + "/missing";
  for (int closed = 1; closed < 8; ++closed) {
    const bool in_closed = closed & 1, out_closed = closed & 2, err_closed = closed & 4;
    const bool fails = in_closed || out_closed;
    for (const std::string* input : {&small, &large}) {
      for (const std::string& dir : {temp.path(), missing}) {
        if (!fails && dir == missing) continue;  // it sorts, and runs need their folder
        const Result r = run_limited({.input = *input,
                                      .in = in_closed ? In::closed : In::file,
                                      .out = out_closed ? Out::closed : Out::file,
                                      .err_closed = err_closed,
                                      .address_space = limit,
                                      .file_size = input->size() + 2,
                                      .env = {"TMPDIR=" + dir}});
        SCOPED_TRACE(std::string("closed:") + (in_closed ? " input" : "") +
                     (out_closed ? " output" : "") + (err_closed ? " error" : "") + "; " +
                     std::to_string(input->size()) + " bytes; TMPDIR " + dir);
        EXPECT_NE(r.status, 128 + SIGXFSZ) << "a file grew past the input's size";
        EXPECT_EQ(r.status, fails ? 2 : 0);
        const std::string message = in_closed    ? cannot_read(EBADF)
                                    : out_closed ? cannot_write(EBADF)
                                                 : "";
        EXPECT_EQ(r.err, err_closed ? "" : message);
        if (!out_closed) {
          EXPECT_EQ(first_difference(r.out, in_closed         ? ""
                                            : input == &large ? large_sorted
                                                              : reference_sort(small)),
                    "");
        }
        EXPECT_TRUE(temp.entries().empty());
      }
    }
  }
}

// What the process wrote and read through system calls (/proc/self/io), or nothing where
// the system does not say.
struct Io {
  std::uint64_t written = 0;
  std::uint64_t read = 0;
};
bool own_io(Io& io) {
  std::ifstream file("/proc/self/io");
  std::string name;
  std::uint64_t value = 0;
  bool written = false;
  bool read = false;
  while (file >> name >> value) {
    if (name == "wchar:") written = (io.written = value, true);
    if (name == "rchar:") read = (io.read = value, true);
  }
  return written && read;
}

// Runs merged a level at a time: each byte is written once to its run, once to the output and
// once for each level of merges, which with `open` runs kept are about the logarithm of the
// runs to the base of a third of `open`; and read as often. Some thousand to some hundred
// thousand runs of four lines each, the filter in a child, which counts its own bytes.
TEST(TempFiles, BytesWrittenAndReadGrowAsTheLogarithmOfTheRuns) {
  Io probe;
  if (!own_io(probe)) GTEST_SKIP() << "no /proc/self/io to count the bytes written and read";
  constexpr std::size_t open = 48;
  constexpr std::size_t lines_a_run = 4;
  for (const std::size_t runs : {1000u, 20000u, 200000u}) {
    std::mt19937 rng(static_cast<unsigned>(runs));
    std::string input;
    for (std::size_t i = 0; i < runs * lines_a_run; ++i) {
      input += std::string(1 + rng() % 3, static_cast<char>(0xE0 + rng() % 32)) + "\n";
    }
    const Budget budget{.in_memory = std::size_t{1} << 16,
                        .run_lines = lines_a_run,
                        .merge = open * (std::size_t{64} << 10),
                        .fan_in = open,
                        .open_runs = open,
                        .sorting = std::size_t{1} << 20};
    const TempDir temp;
    const std::string counted = temp.path() + "/../" + std::string("a_sort_io_") +
                                std::to_string(getpid()) + "_" + std::to_string(runs);
    const Result r = run_program({.input = input, .env = {"TMPDIR=" + temp.path()}, .instead = [&] {
                                    const int status = sort_filter(stdin, stdout, stderr, budget);
                                    Io io;
                                    std::ofstream(counted)
                                        << (own_io(io) ? io.written : 0) << ' ' << io.read;
                                    return status;
                                  }});
    Io io;
    std::ifstream(counted) >> io.written >> io.read;
    unlink(counted.c_str());
    const std::string what = std::to_string(runs) + " runs";
    ASSERT_EQ(r.status, 0) << what << ": " << r.err;
    EXPECT_EQ(first_difference(r.out, reference_sort(input)), "") << what;
    // Levels of merges while reading, the last merge, the runs' own writing and the input.
    const double levels =
        std::ceil(std::log(static_cast<double>(runs)) / std::log(static_cast<double>(open / 3)));
    const double most = static_cast<double>(input.size()) * (levels + 2);
    EXPECT_LE(static_cast<double>(io.written), most)
        << what << ": " << io.written << " bytes written for " << input.size();
    EXPECT_LE(static_cast<double>(io.read), most)
        << what << ": " << io.read << " bytes read for " << input.size();
  }
}

// The last merge shared by two threads cuts its runs at line starts sampled a few KiB apart:
// each sample is to read about its line, not a piece of its run many times the gap, so that
// the input read, the runs read back and the cuts' reads stay within three times the input
// (it read 4.7 times when each sample read 64 KiB). Four runs: no merge while reading.
TEST(TempFiles, LastMergeCutsReadAboutWhatTheyUse) {
  Io probe;
  if (!own_io(probe)) GTEST_SKIP() << "no /proc/self/io to count the bytes read";
  std::mt19937 rng(7);
  std::string input;
  while (input.size() < (std::size_t{8} << 20)) {
    const std::size_t letters = 4 + rng() % 12;
    for (std::size_t i = 0; i < letters; ++i) input += static_cast<char>(0xE0 + rng() % 32);
    input += '\n';
  }
  const std::size_t lines = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
  const Budget budget{.in_memory = std::size_t{3} << 20,
                      .run_lines = lines / 4 + 1,
                      .merge = std::size_t{32} << 20,
                      .fan_in = 16,
                      .open_runs = 16,
                      .sorting = std::size_t{64} << 20,
                      .threads = 2};
  const TempDir temp;
  const std::string counted =
      temp.path() + "/../" + std::string("a_sort_cuts_io_") + std::to_string(getpid());
  const Result r = run_program({.input = input, .env = {"TMPDIR=" + temp.path()}, .instead = [&] {
                                  const std::size_t shared = merges_shared();
                                  const int status = sort_filter(stdin, stdout, stderr, budget);
                                  Io io;
                                  std::ofstream(counted) << (own_io(io) ? io.read : 0) << ' '
                                                         << merges_shared() - shared;
                                  return status;
                                }});
  std::uint64_t read = 0;
  std::size_t shared = 0;
  std::ifstream(counted) >> read >> shared;
  unlink(counted.c_str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(first_difference(r.out, reference_sort(input)), "");
  ASSERT_EQ(shared, 1u) << "the last merge was not shared, so its cuts were not taken";
  EXPECT_LE(static_cast<double>(read), 3.0 * static_cast<double>(input.size()))
      << read << " bytes read for " << input.size();
}

}  // namespace
}  // namespace a_sort::testing
