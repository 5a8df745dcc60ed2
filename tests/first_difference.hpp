// A short account of where two outputs part, for large outputs whose full diff would
// swamp the report (or the memory of the test).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace a_sort::testing {

// The line shown with its bytes escaped, so CR, NUL and Cyrillic bytes are readable.
inline std::string escaped(std::string_view line) {
  std::string out;
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

// Empty when `actual` is `expected`; else the first line at which they differ, in both.
inline std::string first_difference(std::string_view actual, std::string_view expected) {
  if (actual == expected) return "";
  const auto parting = static_cast<std::size_t>(
      std::mismatch(actual.begin(), actual.begin() + std::min(actual.size(), expected.size()),
                    expected.begin())
          .first -
      actual.begin());
  const std::size_t from = actual.substr(0, parting).rfind('\n') + 1;  // npos + 1 is 0
  const auto line_at = [from](std::string_view s) {
    const std::size_t lf = s.find('\n', from);
    return s.substr(std::min(from, s.size()), lf == std::string_view::npos ? lf : lf + 1 - from);
  };
  return "at byte " + std::to_string(parting) + ": got \"" + escaped(line_at(actual)) +
         "\", expected \"" + escaped(line_at(expected)) + "\"";
}

}  // namespace a_sort::testing
