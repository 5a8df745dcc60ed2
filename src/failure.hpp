// A failure of the standard streams: what failed, and the system's reason.
#pragma once

namespace a_sort {

struct Failure {
  const char* what;
  int error;  // an errno value
};

inline constexpr const char* cannot_read = "cannot read standard input";
inline constexpr const char* cannot_write = "cannot write standard output";

}  // namespace a_sort
