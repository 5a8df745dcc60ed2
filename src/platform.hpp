// What differs between the platforms the filter runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define A_SORT_POSIX_FILES 1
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
};

inline FileExtent file_extent(std::FILE* in) {
#ifdef A_SORT_POSIX_FILES
  const int fd = fileno(in);
  struct stat file {};
  if (fd < 0 || fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return {};
  const off_t position = lseek(fd, 0, SEEK_CUR);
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

}  // namespace a_sort
