// What the filter asks of the system it runs on. Each platform answers in a file of its own
// (system_posix.cpp, system_windows.cpp), so that no system header reaches the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace a_sort {

#ifdef _WIN32
// Standard input is read in binary (text mode would end it at the first Ctrl-Z) and each
// CR LF is made one LF as it is read (see streams/input.cpp), as text mode did; standard
// output stays in text mode, which writes each LF as CR LF. So every line end here is a bare
// LF and a CR is an ordinary byte.
inline constexpr bool cr_lf_is_line_end = false;
#else
// Streams pass bytes through: a CR right before LF is part of the line end, as Windows text
// mode would have it, and goes back out with its line.
inline constexpr bool cr_lf_is_line_end = true;
#endif

// Keeps the numbers of standard input, output and error taken when one of them is closed, so
// that no file the program opens becomes one of them (a temporary file on standard output's
// number would receive the output the merge reads it for). Reading or writing a closed
// stream still fails as before.
void hold_standard_streams();

// Makes a write past the file-size limit (`ulimit -f`) fail with EFBIG, as a write to a full
// disk fails, rather than end the process by SIGXFSZ with nothing said and the status of a
// signal. Nothing where the system has no such signal.
void fail_writes_past_file_size_limit();

// False when `out` stands on no descriptor open for writing, as a closed standard output:
// every write to it can only fail (EBADF). True also where that cannot be told.
bool writable(std::FILE* out);

// Where `stream` is a pipe, asks that it hold a megabyte rather than the system's default
// (64 KiB on Linux), so that the program and the one at the other end hand the bytes over
// less often; a pipe that holds more, or cannot be widened, and any other stream are left as
// they are.
void widen_pipe(std::FILE* stream);

// Makes standard input pass every byte through: on Windows it leaves the C runtime's text
// mode, which ends the input at the first Ctrl-Z (0x1A) and so would lose the rest.
void read_standard_input_in_binary();

// Where a stream that is a regular file stands: its read position and its size now. A
// file may change while it is read; for any other stream `regular` is false.
struct FileExtent {
  bool regular = false;
  std::uint64_t position = 0;
  std::uint64_t size = 0;
  std::size_t left() const {
    return regular && size > position ? static_cast<std::size_t>(size - position) : 0;
  }
  // How far the position lies past the end, as when the file was cut short under a read.
  std::uint64_t past_end() const { return regular && position > size ? position - size : 0; }
};

FileExtent file_extent(std::FILE* in);

// Asks for large pages under a large block that is about to be filled: far fewer page
// faults. Only advice; where the system has none, nothing changes.
void advise_large_pages(void* block, std::size_t size);

// A large block, grown as realloc grows one (null, the block kept, when it cannot; null
// `block` makes one), freed by free_large_block. Where the system has large pages it starts
// on one, so that advise_large_pages covers it from its first byte.
void* grow_large_block(void* block, std::size_t size);
void free_large_block(void* block);

// What the system lets this process hold, in bytes, beside what it holds already; the
// largest value where no limit is set.
struct SystemMemory {
  std::uint64_t address_space_left = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t data_left = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t physical = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t resident = 0;  // what the process holds in memory now
};

SystemMemory system_memory();

// The stack of each thread the program starts, and the guard pages and thread data beside
// it: the sort keeps its deep work on lists, not on the stack, and its deepest calls take
// some tens of kilobytes. The main thread's stack is part of what the process holds at its
// start.
inline constexpr std::size_t thread_stack_size = std::size_t{1} << 20;
inline constexpr std::size_t thread_stack_guard = std::size_t{64} << 10;

// Makes the process take the memory its budget charges and no more: one malloc arena for
// all threads (each thread's own would reserve tens of megabytes of address space), large
// blocks mapped and given back as they come and go rather than kept in the heap once freed,
// and threads with stacks of thread_stack_size, not of the stack limit (often 8 MiB).
void keep_memory_as_charged();

// Under a control group's memory limit the page cache of the files the process writes is
// charged to its group, and the kernel cannot reclaim those pages while they are dirty or
// being written out: with a `window` (bytes; 0, the default, for none), each regular file
// written through written_out has its pages before the last `window` bytes written to disk
// and dropped as writing goes on, so that it holds about two windows of the cache at most.
void keep_written_pages_within(std::size_t window);

// Tells that `file` has been written up to its current position.
void written_out(std::FILE* file);

// The folder for temporary files: TMPDIR, else /tmp; on Windows, the system's temporary
// folder, its name in UTF-8 (as open_temp_file takes it there). TMPDIR is the only
// environment variable the program reads.
std::string temp_directory();

// A new file in `dir` for this process alone, open for reading and writing in binary: made
// exclusively, readable by its owner only, with no name in the folder (Linux), else under a
// name no one can guess that is removed right after it is made (POSIX; a kill in between
// leaves it, empty) or once it is closed (Windows), so no other end of the program leaves it
// behind. Null with errno set when it cannot be made.
std::FILE* open_temp_file(const std::string& dir);

// Reads up to `size` bytes at `offset` of `file`, whose stream has been flushed; the count
// read, or -1 with errno set.
long long read_at(std::FILE* file, std::uint64_t offset, void* into, std::size_t size);

// Tells that the bytes of a temporary `file` before `offset` will not be read again: where
// the system can (Linux), their disk space and page cache are freed at once. Whole pages
// only, so the bytes after `offset` stay as they are.
void release_before(std::FILE* file, std::uint64_t offset);

// Whether threads may read_at one file at several offsets at once: pread leaves the file's
// position alone, while on Windows a read at an offset moves it.
#ifdef _WIN32
inline constexpr bool reads_at_once = false;
#else
inline constexpr bool reads_at_once = true;
#endif

// Moves a stream read so far to `offset` of its file, what it had buffered dropped; false
// with errno set where it cannot.
bool seek_stream(std::FILE* stream, std::uint64_t offset);

// The CPUs the scheduler may run this process on: those of its affinity mask, at least one.
unsigned affinity_cpus();

// How many more files the process may open: its limit less the descriptors it holds already,
// those a caller left open to it among them; a modest number where it cannot tell.
std::size_t open_files_allowed();

}  // namespace a_sort
