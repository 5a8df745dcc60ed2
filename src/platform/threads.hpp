// Work on two threads, and a hint to the cache: what the sort needs of the platform, in
// portable C++ and no system header.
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

}  // namespace a_sort
