// What differs between the platforms the filter runs on.
#pragma once

#include <cstddef>
#include <cstdio>
#include <exception>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define A_SORT_MAP_FILES 1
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

// The rest of a stream that is a regular file, mapped into memory rather than read: no copy
// into a block of the program's, and no block to clear first. Where the system cannot map
// it, or the stream is no such file, `data` stays null and the stream is read as usual.
class MappedInput {
 public:
  explicit MappedInput(std::FILE* in) {
#ifdef A_SORT_MAP_FILES
    const int fd = fileno(in);
    struct stat file {};
    if (fd < 0 || fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return;
    const off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < 0 || position >= file.st_size) return;  // nothing to map: read as usual
    const auto page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
    const off_t from = position / page * page;
    const auto length = static_cast<std::size_t>(file.st_size - from);
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // one call maps every page, rather than a fault for each
#endif
    void* base = mmap(nullptr, length, PROT_READ, flags, fd, from);
    if (base == MAP_FAILED) return;
    // Like a reader of the stream, leave it at its end.
    if (lseek(fd, 0, SEEK_END) < 0) {
      munmap(base, length);
      return;
    }
    base_ = base;
    length_ = length;
    data_ = static_cast<const char*>(base) + (position - from);
    size_ = static_cast<std::size_t>(file.st_size - position);
#else
    static_cast<void>(in);
#endif
  }
  MappedInput(const MappedInput&) = delete;
  MappedInput& operator=(const MappedInput&) = delete;
  ~MappedInput() {
#ifdef A_SORT_MAP_FILES
    if (base_) munmap(base_, length_);
#endif
  }

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void* base_ = nullptr;
  std::size_t length_ = 0;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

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
