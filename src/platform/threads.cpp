#include "platform/threads.hpp"

#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

// GCC's runtime for Windows in its win32 thread model has no std::thread: the system's
// own threads stand in.
#if !defined(__GLIBCXX__) || defined(_GLIBCXX_HAS_GTHREADS)
#define A_SORT_STD_THREADS 1
#include <condition_variable>
#include <thread>
#else
#define A_SORT_STD_THREADS 0
#include "platform/system_threads.hpp"
#endif

namespace a_sort {
#if A_SORT_STD_THREADS
using Mutex = std::mutex;
using Condition = std::condition_variable;
using Thread = std::thread;
#else
using system_threads::Condition;
using system_threads::Mutex;
using system_threads::Thread;
#endif
}  // namespace a_sort

namespace a_sort {
namespace {

// Set on the crew's own threads and on the calling one while it runs a part.
thread_local bool in_part = false;

}  // namespace

struct Crew::Pool {
  Mutex mutex;
  Condition start;
  Condition done;
  std::uint64_t step = 0;  // counts the steps handed out
  bool stop = false;
  Call call = nullptr;
  void* work = nullptr;
  unsigned parts = 0;
  unsigned running = 0;  // threads not yet done with the current step
  std::exception_ptr failure;
  std::vector<Thread> threads;

  // Thread `part` (from 1) runs its part of each step until told to stop.
  void serve(unsigned part) {
    in_part = true;
    std::uint64_t seen = 0;
    for (;;) {
      std::unique_lock lock(mutex);
      start.wait(lock, [&] { return stop || step != seen; });
      if (stop) return;
      seen = step;
      if (part >= parts) continue;
      lock.unlock();
      std::exception_ptr failed;
      try {
        call(work, part);
      } catch (...) {
        failed = std::current_exception();
      }
      lock.lock();
      if (failed && !failure) failure = failed;
      if (--running == 0) done.notify_one();
    }
  }

  // Starts threads until `wanted` serve beside the calling one, or none more can be had.
  void grow(unsigned wanted) {
    while (threads.size() < wanted) {
      const auto part = static_cast<unsigned>(threads.size() + 1);
      try {
        threads.emplace_back([this, part] { serve(part); });
      } catch (const std::system_error&) {
        return;
      }
    }
  }
};

Crew::Crew(unsigned size) : size_(std::max(size, 1u)), narrowest_(size_) {}

Crew::~Crew() {
  if (!pool_) return;
  {
    std::lock_guard lock(pool_->mutex);
    pool_->stop = true;
  }
  pool_->start.notify_all();
  for (Thread& thread : pool_->threads) thread.join();
}

void Crew::run(unsigned parts, Call call, void* work) {
  const bool nested = in_part;
  unsigned served = 0;  // parts that go to threads of the crew
  if (parts > 1 && !nested) {
    if (!pool_) pool_ = std::make_unique<Pool>();
    Pool& pool = *pool_;
    pool.grow(parts - 1);
    served = std::min(parts - 1, static_cast<unsigned>(pool.threads.size()));
    if (served > 0) {
      std::lock_guard lock(pool.mutex);
      pool.call = call;
      pool.work = work;
      pool.parts = served + 1;
      pool.running = served;
      pool.failure = nullptr;
      ++pool.step;
    }
    if (served > 0) pool.start.notify_all();
  }
  if (!nested) {
    narrowest_ = std::min(narrowest_, served + 1);
    ++calls_;
  }
  std::exception_ptr failed;
  in_part = true;
  // Part 0 here, and after it in turn whatever parts found no thread.
  for (unsigned part = 0; part < parts; part = part == 0 ? served + 1 : part + 1) {
    try {
      call(work, part);
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  in_part = nested;
  if (served > 0) {
    Pool& pool = *pool_;
    std::unique_lock lock(pool.mutex);
    pool.done.wait(lock, [&] { return pool.running == 0; });
    if (!failed) failed = pool.failure;
  }
  if (failed) std::rethrow_exception(failed);
}

struct Handover::State {
  Mutex mutex;
  Condition changed;
};

Handover::Handover() : state_(std::make_unique<State>()) {}
Handover::~Handover() = default;

void Handover::run(bool (*ready)(void*), void* r, void (*act)(void*), void* a) {
  {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return ready(r); });
    act(a);
  }
  state_->changed.notify_all();
}

}  // namespace a_sort
