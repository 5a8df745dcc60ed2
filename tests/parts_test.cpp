/*
 * Checks how Parts cuts a size into consecutive ranges, against a model that deals things out one
 * at a time rather than working out bounds. expect_cut walks the parts in order and holds their
 * starts and ends to running sums of the dealt sizes. One test lets Parts::of choose the count
 * from its limits, the other hands the constructor a count.
 */
#include "platform/parts.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace a_sort {
namespace {

// The sizes of `count` parts of `size` things dealt out one at a time, the first part first:
// near equal, the longer ones first.
std::vector<std::size_t> dealt(std::size_t size, unsigned count) {
  std::vector<std::size_t> sizes(count);
  // Dealing 10 things to 4 parts gives 3, 3, 2, 2. A count of 0 with things to deal would divide
  // by zero.
  for (std::size_t i = 0; i < size; ++i) ++sizes[i % count];
  return sizes;
}

// Every part in order, from 0 to the size, each as long as dealing gives it.
void expect_cut(const Parts& parts, std::size_t size, const std::string& what) {
  const std::vector<std::size_t> sizes = dealt(size, parts.count());
  std::size_t at = 0;
  for (unsigned p = 0; p < parts.count(); ++p) {
    // A failed ASSERT leaves only this function, so the calling test goes on with its next case.
    ASSERT_EQ(parts.start(p), at) << what << ", part " << p;
    at += sizes[p];
    ASSERT_EQ(parts.end(p), at) << what << ", part " << p;
  }
  EXPECT_EQ(at, size) << what;
  EXPECT_EQ(parts.size(), size) << what;
}

TEST(Parts, HowManyPartsTheSizeMakes) {
  struct Case {
    const char* what;
    std::size_t size;
    std::size_t least;
    unsigned most;
    unsigned fewest;
    unsigned count;
  };
  // Size 35 with a least of 10 has room for 3 parts; 300 * 1024 + 17 with a least of 1024 has room
  // for 300, which the most cuts to 256.
  const Case cases[] = {
      {"nothing: one empty part", 0, 10, 8, 1, 1},
      {"nothing, but a part for each of 4 threads", 0, 10, 8, 4, 4},
      {"less than one part's least", 9, 10, 8, 1, 1},
      {"exactly one part's least", 10, 10, 8, 1, 1},
      {"room for three", 35, 10, 8, 1, 3},
      {"room for more than the most", 1000, 10, 8, 1, 8},
      {"no most: one part", 1000, 10, 0, 1, 1},
      {"no fewest: one part at least", 5, 10, 8, 0, 1},
      {"no least: a part for each thing", 5, 0, 8, 1, 5},
      {"more threads than things", 3, 1, 8, 300, 300},
      {"more than 256 threads on a small input", 1000, 1 << 20, 256, 300, 300},
      {"256 parts of a large input, fewer threads", 300 * 1024 + 17, 1024, 256, 8, 256},
      {"fewest above the most: the fewest", 1000, 1, 4, 9, 9},
  };
  for (const Case& c : cases) {
    const Parts parts = Parts::of(c.size, c.least, c.most, c.fewest);
    EXPECT_EQ(parts.count(), c.count) << c.what;
    expect_cut(parts, c.size, c.what);
  }
}

TEST(Parts, GivenCountsCutEverySizeInOrder) {
  for (const unsigned count : {0u, 1u, 2u, 3u, 7u, 8u, 255u, 256u, 257u, 300u}) {
    for (std::size_t size = 0; size < 700; size += 1 + size / 5) {
      const Parts parts(size, count);
      EXPECT_EQ(parts.count(), count == 0 ? 1u : count);
      expect_cut(parts, size, std::to_string(size) + " into " + std::to_string(count));
    }
  }
}

}  // namespace
}  // namespace a_sort
