// Reading all of standard input into one block of the program's own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace a_sort {

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

struct Input {
  std::unique_ptr<char, FreeDeleter> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

// All of `in`. Throws Failure when it cannot be read, std::bad_alloc when it does not fit.
std::unique_ptr<Input> read_all(std::FILE* in);

}  // namespace a_sort
