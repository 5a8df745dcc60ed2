// The one line the program writes on standard error when it fails, as its user reads it.
#pragma once

#include <cstring>
#include <string>

namespace a_sort::testing {

inline std::string cannot_read(int error) {
  return std::string("a_sort: cannot read standard input: ") + std::strerror(error) + "\n";
}

inline std::string cannot_write(int error) {
  return std::string("a_sort: cannot write standard output: ") + std::strerror(error) + "\n";
}

inline std::string cannot_write_temp(const std::string& dir, int error) {
  return "a_sort: cannot write temporary file in " + dir + ": " + std::strerror(error) + "\n";
}

}  // namespace a_sort::testing
