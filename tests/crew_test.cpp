// The crew the sort shares its steps out among: every part on a thread of its own, every
// task once, failures carried back.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/threads.hpp"

namespace a_sort {
namespace {

TEST(Crew, RunsEveryPartAtOnceOnAThreadOfItsOwn) {
  for (const unsigned size : {2u, 3u, 8u}) {
    Crew crew(size);
    for (int step = 0; step < 3; ++step) {
      // Each part waits until all have begun: parts run in turn would wait for ever.
      std::mutex mutex;
      std::condition_variable all_in;
      unsigned begun = 0;
      std::set<std::thread::id> threads;
      bool together = true;
      crew.each(size, [&](unsigned) {
        std::unique_lock lock(mutex);
        threads.insert(std::this_thread::get_id());
        if (++begun == size) all_in.notify_all();
        if (!together) return;
        together = all_in.wait_for(lock, std::chrono::seconds(20), [&] { return begun == size; });
      });
      EXPECT_TRUE(together) << size << " threads, step " << step;
      EXPECT_EQ(threads.size(), size) << "step " << step;
      EXPECT_EQ(crew.narrowest(), size);
    }
  }
}

TEST(Crew, SharesEveryTaskOutOnce) {
  for (const unsigned size : {1u, 2u, 3u, 8u}) {
    Crew crew(size);
    for (const std::size_t tasks : {0u, 1u, 7u, 1000u}) {
      std::vector<int> done(tasks);
      std::vector<unsigned> by(tasks);
      crew.share(tasks, size, [&](std::size_t task, unsigned part) {
        ++done[task];
        by[task] = part;
      });
      for (std::size_t t = 0; t < tasks; ++t) {
        EXPECT_EQ(done[t], 1) << size << " threads, task " << t << " of " << tasks;
        EXPECT_LT(by[t], size);
      }
    }
  }
}

TEST(Crew, CarriesAFailureBackOnceEveryPartIsDone) {
  Crew crew(4);
  for (unsigned failing = 0; failing < 4; ++failing) {
    std::vector<int> done(4);
    EXPECT_THROW(crew.each(4,
                           [&](unsigned part) {
                             done[part] = 1;
                             if (part == failing) throw std::runtime_error("part");
                           }),
                 std::runtime_error);
    EXPECT_EQ(done, std::vector<int>(4, 1)) << "part " << failing << " failed";
  }
  // The crew serves on after a failure.
  std::vector<int> done(4);
  crew.each(4, [&](unsigned part) { done[part] = 1; });
  EXPECT_EQ(done, std::vector<int>(4, 1));
}

TEST(Crew, RunsPartsInTurnWithinAPartAndOnOneThread) {
  Crew crew(3);
  std::mutex mutex;
  std::vector<std::pair<unsigned, unsigned>> inner;
  crew.each(3, [&](unsigned outer) {
    const auto here = std::this_thread::get_id();
    crew.each(3, [&](unsigned part) {
      EXPECT_EQ(std::this_thread::get_id(), here);
      std::lock_guard lock(mutex);
      inner.emplace_back(outer, part);
    });
  });
  EXPECT_EQ(inner.size(), 9u);
  EXPECT_EQ(crew.calls(), 1u);  // the inner calls count as parts of the outer one

  Crew alone(1);
  std::set<std::thread::id> threads;
  alone.each(5, [&](unsigned) { threads.insert(std::this_thread::get_id()); });
  EXPECT_EQ(threads, std::set{std::this_thread::get_id()});
}

}  // namespace
}  // namespace a_sort
