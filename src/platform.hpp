// What differs between the platforms the filter runs on.
#pragma once

#include <exception>
#include <utility>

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
