// A plain model of the filter, kept apart from the program's own line handling and sort:
// split by the line-end rules, key each line with convert, stable sort, join.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "collation.hpp"

namespace a_sort::testing {

struct ReferenceLine {
  std::string content;  // what takes part in the order
  std::string written;  // the line with the line end it is written with
};

// Each line of `input`. A line ends at LF; with `cr_lf` a CR right before that LF belongs to
// the line end, and any other CR, also one that ends the input, to the line. A last line
// without a line end is written with LF, or CR LF when the first line ended in CR LF.
inline std::vector<ReferenceLine> reference_split(const std::string& input, bool cr_lf = true) {
  std::vector<ReferenceLine> lines;
  const bool first_cr_lf = cr_lf && input.find("\r\n") != std::string::npos &&
                           input.find("\r\n") + 1 == input.find('\n');
  for (std::size_t i = 0; i < input.size();) {
    const std::size_t lf = input.find('\n', i);
    if (lf == std::string::npos) {
      lines.push_back({input.substr(i), input.substr(i) + (first_cr_lf ? "\r\n" : "\n")});
      break;
    }
    const bool cr = cr_lf && lf > i && input[lf - 1] == '\r';
    lines.push_back({input.substr(i, lf - i - (cr ? 1 : 0)), input.substr(i, lf + 1 - i)});
    i = lf + 1;
  }
  return lines;
}

// Each line of `input` as it will be written.
inline std::vector<std::string> reference_lines(const std::string& input, bool cr_lf = true) {
  std::vector<std::string> written;
  for (ReferenceLine& line : reference_split(input, cr_lf)) {
    written.push_back(std::move(line.written));
  }
  return written;
}

inline std::string reference_key(const std::string& content) {
  // c_str() ends the line at its first 0 byte, as the order does.
  std::string key(content.size() + 1, '\0');
  convert(content.c_str(), key.data());
  return key.substr(0, std::strlen(key.c_str()));
}

// What a program reading in Windows text mode gets of the bytes `file`: the input ends at
// the first Ctrl-Z (0x1A), and each CR LF is one LF; any other CR stays.
inline std::string text_mode_read(const std::string& file) {
  const std::string bytes = file.substr(0, file.find('\x1A'));
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

// The bytes a program writing `text` in Windows text mode puts out: each LF as CR LF.
inline std::string text_mode_write(const std::string& text) {
  std::string bytes;
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

inline std::string reference_sort(const std::string& input, bool cr_lf = true) {
  struct Keyed {
    std::string key;
    std::string line;
  };
  std::vector<Keyed> keyed;
  for (ReferenceLine& line : reference_split(input, cr_lf)) {
    std::string key = reference_key(line.content);
    keyed.push_back({std::move(key), std::move(line.written)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return std::strcmp(a.key.c_str(), b.key.c_str()) < 0;
  });
  std::string out;
  for (const Keyed& k : keyed) out += k.line;
  return out;
}

}  // namespace a_sort::testing
