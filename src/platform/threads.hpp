// Work shared among threads, and a hint to the cache: what the sort needs of the platform,
// in portable C++ and no system header.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace a_sort {

// How many lines ahead a walk over lines that lie all over the input asks for the next
// one: far enough for it to arrive from memory in time.
inline constexpr std::size_t prefetch_ahead = 16;

// A hint that `p` will be read soon, where the compiler offers one.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  static_cast<void>(p);
#endif
}

// A crew of `size` threads, the calling one among them. The others are started when a step
// first asks for them and wait between steps, so a step costs no thread start.
class Crew {
 public:
  explicit Crew(unsigned size);
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  unsigned size() const { return size_; }

  // Calls work(part) for each part in [0, parts) (at most size()), every part on a thread of
  // its own (part 0 on the calling one) where threads can be had, else in turn; returns when
  // all are done, and throws what the first that failed threw. Called from within a part,
  // it runs its parts in turn.
  template <class Work>
  void each(unsigned parts, Work&& work) {
    using W = std::remove_reference_t<Work>;
    run(
        std::min(parts, size_), [](void* w, unsigned part) { (*static_cast<W*>(w))(part); },
        const_cast<void*>(static_cast<const void*>(&work)));
  }

  // Calls work(task, part) for each task in [0, tasks), handed out in order to whichever of
  // `parts` threads is free, so that no thread idles while another has a long queue.
  template <class Work>
  void share(std::size_t tasks, unsigned parts, Work&& work) {
    std::atomic<std::size_t> next{0};
    each(parts, [&](unsigned part) {
      for (std::size_t task; (task = next.fetch_add(1, std::memory_order_relaxed)) < tasks;) {
        work(task, part);
      }
    });
  }

  // The fewest threads any call of `each` from outside a part ran its parts on, and how many
  // such calls there were: a step that asks for fewer threads than it might, or gets fewer
  // than it asks for, shows here.
  unsigned narrowest() const { return narrowest_; }
  std::size_t calls() const { return calls_; }

 private:
  using Call = void (*)(void*, unsigned);
  void run(unsigned parts, Call call, void* work);

  struct Pool;
  unsigned size_;
  std::unique_ptr<Pool> pool_;
  unsigned narrowest_;
  std::size_t calls_ = 0;
};

// A lock and a wake-up for threads that hand work to each other as it is made.
class Handover {
 public:
  Handover();
  ~Handover();
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;

  // Waits until ready() holds, then calls act(), both under the lock, and wakes the others.
  template <class Ready, class Act>
  void when(Ready&& ready, Act&& act) {
    using R = std::remove_reference_t<Ready>;
    using A = std::remove_reference_t<Act>;
    run([](void* r) { return static_cast<bool>((*static_cast<R*>(r))()); },
        const_cast<void*>(static_cast<const void*>(&ready)),
        [](void* a) { (*static_cast<A*>(a))(); },
        const_cast<void*>(static_cast<const void*>(&act)));
  }

  // Calls act() under the lock and wakes the others.
  template <class Act>
  void change(Act&& act) {
    when([] { return true; }, act);
  }

 private:
  void run(bool (*ready)(void*), void* r, void (*act)(void*), void* a);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace a_sort
