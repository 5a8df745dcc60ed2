// What differs between the platforms the filter runs on.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#define A_SORT_POSIX_FILES 1
#endif

#ifdef __GLIBC__
#include <malloc.h>
#include <pthread.h>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <random>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

// GCC's runtime for Windows in its win32 thread model has no std::thread.
#if !defined(__GLIBCXX__) || defined(_GLIBCXX_HAS_GTHREADS)
#include <system_error>
#include <thread>
#define A_SORT_THREADS 1
#endif

namespace a_sort {

#ifdef _WIN32
// The C runtime's text mode has already turned each CR LF into LF on input, and turns each
// LF written into CR LF, so every line end here is a bare LF and a CR is an ordinary byte.
inline constexpr bool cr_lf_is_line_end = false;
#else
// Streams pass bytes through: a CR right before LF is part of the line end, as Windows text
// mode would have it, and goes back out with its line.
inline constexpr bool cr_lf_is_line_end = true;
#endif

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

inline FileExtent file_extent(std::FILE* in) {
#ifdef A_SORT_POSIX_FILES
  const int fd = fileno(in);
  struct stat file {};
  if (fd < 0 || fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return {};
  const off_t position = ftello(in);  // of the stream, not of its descriptor, which reads ahead
  if (position < 0) return {};
  return {true, static_cast<std::uint64_t>(position), static_cast<std::uint64_t>(file.st_size)};
#else
  static_cast<void>(in);
  return {};
#endif
}

// Asks for large pages under a large block that is about to be filled: far fewer page
// faults. Only advice; where the system has none, nothing changes.
inline void advise_large_pages(void* block, std::size_t size) {
#if defined(A_SORT_POSIX_FILES) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t large_page = std::uintptr_t{1} << 21;
  const auto begin = (reinterpret_cast<std::uintptr_t>(block) + large_page - 1) & ~(large_page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(large_page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  static_cast<void>(block);
  static_cast<void>(size);
#endif
}

// A hint that `p` will be read soon, where the compiler offers one.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  static_cast<void>(p);
#endif
}

// Runs `first()` here and `second()` beside it on a thread of its own where there are
// threads, else one after the other; an exception from either is thrown here.
template <class First, class Second>
void run_both(First&& first, Second&& second) {
#ifdef A_SORT_THREADS
  std::exception_ptr failure;
  std::thread other;
  try {
    other = std::thread([&] {
      try {
        second();
      } catch (...) {
        failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    first();  // no thread to be had: the same work, in turn
    second();
    return;
  }
  try {
    first();
  } catch (...) {
    other.join();
    throw;
  }
  other.join();
  if (failure) std::rethrow_exception(failure);
#else
  std::forward<First>(first)();
  std::forward<Second>(second)();
#endif
}

// The same, side by side only when `together`: for a small input, starting a thread costs
// more than the work, even when the second part is empty.
template <class First, class Second>
void run_both(First&& first, Second&& second, bool together) {
  if (together) return run_both(std::forward<First>(first), std::forward<Second>(second));
  first();
  second();
}

// What the system lets this process hold, in bytes, beside what it holds already; the
// largest value where no limit is set.
struct SystemMemory {
  std::uint64_t address_space_left = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t data_left = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t physical = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t resident = 0;  // what the process holds in memory now
};

#ifdef A_SORT_POSIX_FILES
namespace detail {
// The soft limit `resource` sets, less what `in_use` reports this process holds.
inline std::uint64_t rlimit_left(int resource, std::uint64_t in_use) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  const auto cur = static_cast<std::uint64_t>(limit.rlim_cur);
  return cur > in_use ? cur - in_use : 0;
}

// The process's address space, its resident pages and its data in bytes, from Linux's
// /proc/self/statm; zeros where there is no such file.
inline void memory_in_use(std::uint64_t& address_space, std::uint64_t& in_memory,
                          std::uint64_t& data) {
  address_space = in_memory = data = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return;
  unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data_pages = 0;
  if (std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib,
                  &data_pages) == 6) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    address_space = size * page;
    in_memory = resident * page;
    data = data_pages * page;
  }
  std::fclose(statm);
}
}  // namespace detail
#endif

inline SystemMemory system_memory() {
  SystemMemory memory;
#ifdef A_SORT_POSIX_FILES
  std::uint64_t address_space = 0;
  std::uint64_t data = 0;
  detail::memory_in_use(address_space, memory.resident, data);
  memory.address_space_left = detail::rlimit_left(RLIMIT_AS, address_space);
  memory.data_left = detail::rlimit_left(RLIMIT_DATA, data);
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) {
    memory.physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  }
#elif defined(_WIN32)
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) {
    memory.physical = status.ullTotalPhys;
    memory.address_space_left = status.ullAvailVirtual;
  }
#endif
  return memory;
}

// The stack of each thread the program starts, and the guard pages beside it: the sort
// keeps its deep work on lists, not on the stack, and its deepest calls take some tens of
// kilobytes. The main thread's stack is part of what the process holds at its start.
inline constexpr std::size_t thread_stack_size = std::size_t{1} << 20;
inline constexpr std::size_t thread_stack_guard = std::size_t{64} << 10;

// Makes the process take the memory its budget charges and no more: one malloc arena for
// all threads (each thread's own would reserve tens of megabytes of address space), large
// blocks mapped and given back as they come and go rather than kept in the heap once freed,
// and threads with stacks of thread_stack_size, not of the stack limit (often 8 MiB).
inline void keep_memory_as_charged() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_setstacksize(&attributes, thread_stack_size);
    pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
  }
#endif
}

// The folder for temporary files: TMPDIR, else /tmp; on Windows, the system's temporary
// folder. TMPDIR is the only environment variable the program reads.
inline std::string temp_directory() {
#ifdef _WIN32
  char path[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof path, path);
  if (n == 0 || n > MAX_PATH) return ".";
  std::string dir(path, n);
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
#else
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
#endif
}

// A new file in `dir` for this process alone, open for reading and writing in binary: made
// exclusively, under a name no one can guess, readable by its owner only, and gone from the
// folder as soon as it is open (POSIX) or once it is closed (Windows), so no end of the
// program leaves it behind. Null with errno set when it cannot be made.
inline std::FILE* open_temp_file(const std::string& dir) {
#ifdef _WIN32
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "\\a_sort-%08x%08x.tmp", random(), random());
    const std::string path = dir + name;
    const int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                         _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, "w+b");
    if (!file) _close(fd);
    return file;
  }
  errno = EEXIST;
  return nullptr;
#else
  std::string path = dir + "/a_sort-XXXXXX";
  const int fd = mkstemp(path.data());  // mode 0600, O_EXCL, a random name
  if (fd < 0) return nullptr;
  unlink(path.c_str());
  std::FILE* file = fdopen(fd, "w+b");
  if (!file) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
#endif
}

// Reads up to `size` bytes at `offset` of `file`, whose stream has been flushed; the count
// read, or -1 with errno set.
inline long long read_at(std::FILE* file, std::uint64_t offset, void* into, std::size_t size) {
#ifdef _WIN32
  const int fd = _fileno(file);
  if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return _read(fd, into, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
#else
  for (;;) {
    const ssize_t n = pread(fileno(file), into, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
#endif
}

// How many files the process may hold open at once; a modest number where it cannot tell.
inline std::size_t open_files_allowed() {
#ifdef A_SORT_POSIX_FILES
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return static_cast<std::size_t>(limit.rlim_cur);
  }
  return 1024;
#else
  return 500;  // the C runtime's default of 512 streams
#endif
}

}  // namespace a_sort
