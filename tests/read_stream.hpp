// What a stream holds, read from its start.
#pragma once

#include <cstdio>
#include <string>

namespace a_sort::testing {

inline std::string read_stream(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
  return s;
}

}  // namespace a_sort::testing
