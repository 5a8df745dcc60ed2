// Reading all of standard input into one block of the program's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/system.hpp"
#include "platform/threads.hpp"

namespace a_sort {

struct BlockDeleter {
  void operator()(char* p) const { free_large_block(p); }
};

struct Input {
  std::unique_ptr<char, BlockDeleter> data;
  std::size_t size = 0;
  std::size_t capacity = 0;
  bool complete = true;  // false: `in` holds more than was read
  std::string_view view() const { return {data.get(), size}; }
  // Drops the first `n` bytes read.
  void drop_front(std::size_t n) {
    std::memmove(data.get(), data.get() + n, size - n);
    size -= n;
  }
};

// How read_all grows its block, as realloc does: null, the block kept, when it cannot. A
// test gives one that fails, and otherwise grows it as grow_large_block does, since the
// block is freed as one of those.
using Grow = void* (*)(void* block, std::size_t size);

// Told of the bytes as read_all reads them, so that work on them can start while the rest
// still comes.
class ReadWatch {
 public:
  virtual ~ReadWatch() = default;
  // The first `size` bytes at `block` are read, and stay as they are.
  virtual void read(const char* block, std::size_t size) = 0;
  // by(block, size), called once nothing looks at the block, which may move.
  virtual void* grow(Grow by, void* block, std::size_t size) = 0;
};

// All of `in`, or its first `limit` bytes when it holds more (`complete` false), or as much
// as memory would take when that is less; a large regular file is read in a part for each
// thread of `crew`; `watch`, if given, is told of the bytes as they come. Throws Failure
// when it cannot be read, std::bad_alloc when not even a first block fits.
std::unique_ptr<Input> read_all(std::FILE* in, std::size_t limit = SIZE_MAX,
                                Grow grow = grow_large_block, Crew* crew = nullptr,
                                ReadWatch* watch = nullptr);

// Reads into `into` until `size` bytes or the end of `in`; the count read. Throws Failure.
std::size_t read_some(std::FILE* in, char* into, std::size_t size);

}  // namespace a_sort
