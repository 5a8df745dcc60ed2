// Threads, a lock and a wake-up from the system itself, for a C++ library that has none: GCC's
// for Windows in its win32 thread model has no std::thread, std::mutex or
// std::condition_variable. Each is shaped as the std one the crew uses, so that the crew is
// the same code on either. Answered in system_windows.cpp.
#pragma once

#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace a_sort::system_threads {

// The system's object lives where it was made: neither copied nor moved.
struct Pinned {
  Pinned() = default;
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;
};

class Mutex : Pinned {
 public:
  void lock();
  void unlock();

 private:
  friend class Condition;
  void* state_ = nullptr;  // a slim reader/writer lock, unlocked when all zero
};

class Condition : Pinned {
 public:
  void notify_one();
  void notify_all();

  // Waits on `lock`, held, until `done()` holds; a wake-up without it waits again.
  template <class Done>
  void wait(std::unique_lock<Mutex>& lock, Done done) {
    while (!done()) wait(*lock.mutex());
  }

 private:
  void wait(Mutex& held);
  void* state_ = nullptr;  // a condition variable, with no waiter when all zero
};

// A thread with a stack of thread_stack_size, running `work` until it returns; join() waits
// for that. Throws std::system_error when no thread can be started.
class Thread {
 public:
  template <class Work>
  explicit Thread(Work work) {
    start(std::make_unique<Owned<Work>>(std::move(work)));
  }
  Thread(Thread&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Thread& operator=(Thread&&) = delete;
  ~Thread();  // a thread not joined is joined here
  void join();

  struct Job {
    virtual ~Job() = default;
    virtual void run() = 0;
  };

 private:
  template <class Work>
  struct Owned final : Job {
    explicit Owned(Work w) : work(std::move(w)) {}
    void run() override { work(); }
    Work work;
  };
  void start(std::unique_ptr<Job> job);  // the thread owns the job once started
  void* handle_ = nullptr;
};

}  // namespace a_sort::system_threads
