// What differs between the platforms the filter runs on.
#pragma once

namespace a_sort {

#ifdef _WIN32
// The C runtime's text mode has already turned each CR LF into LF on input, and turns each
// LF written into CR LF, so every line end here is a bare LF and a CR is an ordinary byte.
inline constexpr bool cr_lf_is_line_end = false;
#else
// Streams pass bytes through: a CR right before LF is part of the line end, as Windows text
// mode would have it, and goes back out with its line.
inline constexpr bool cr_lf_is_line_end = true;
#endif

// A hint that `p` will be read soon, where the compiler offers one.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  static_cast<void>(p);
#endif
}

}  // namespace a_sort
