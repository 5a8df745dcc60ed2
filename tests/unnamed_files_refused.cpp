// open() and open64() of this program, which go to the system's openat unless an unnamed file
// is refused (see unnamed_files_refused.hpp). Built without _FORTIFY_SOURCE, whose inline
// open() would clash with these.
#undef _FORTIFY_SOURCE
#include "unnamed_files_refused.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

namespace a_sort::testing {
namespace {

std::atomic<bool> refusing{false};
std::atomic<long> refused{0};

int open_file(const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE && refusing.load()) {
    refused.fetch_add(1);
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

// The mode, where the flags say one was given.
mode_t mode_of(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(args, int))
             : 0;
}

}  // namespace

void refuse_unnamed_files(bool refuse) { refusing = refuse; }

long unnamed_files_refused() { return refused; }

}  // namespace a_sort::testing

extern "C" int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = a_sort::testing::mode_of(flags, args);
  va_end(args);
  return a_sort::testing::open_file(path, flags, mode);
}

// The same function under the name that large-file builds call.
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open"), nothrow));
