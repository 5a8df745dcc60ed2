// A plain model of the filter, kept apart from the program's own line handling and sort:
// split by the line-end rules, key each line with convert, stable sort, join.
#pragma once

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "collation.hpp"

namespace a_sort::testing {

struct ReferenceLine {
  std::string content;  // what takes part in the order
  std::string written;  // the line with the line end it is written with
};

// A line as views of the input: its content, the line with its line end as it stands, and
// the line end it is written with when it has none.
struct ReferenceSpan {
  std::string_view content;
  std::string_view line;
  std::string_view added_end;
};

// Each line of `input`. A line ends at LF; with `cr_lf` a CR right before that LF belongs to
// the line end, and any other CR, also one that ends the input, to the line. A last line
// without a line end is written with LF, or CR LF when the first line ended in CR LF.
inline std::vector<ReferenceSpan> reference_spans(std::string_view input, bool cr_lf = true) {
  std::vector<ReferenceSpan> lines;
  const bool first_cr_lf = cr_lf && input.find("\r\n") != std::string_view::npos &&
                           input.find("\r\n") + 1 == input.find('\n');
  for (std::size_t i = 0; i < input.size();) {
    const std::size_t lf = input.find('\n', i);
    if (lf == std::string_view::npos) {
      lines.push_back({input.substr(i), input.substr(i), first_cr_lf ? "\r\n" : "\n"});
      break;
    }
    const bool cr = cr_lf && lf > i && input[lf - 1] == '\r';
    lines.push_back({input.substr(i, lf - i - (cr ? 1 : 0)), input.substr(i, lf + 1 - i), {}});
    i = lf + 1;
  }
  return lines;
}

// The same lines, as strings.
inline std::vector<ReferenceLine> reference_split(const std::string& input, bool cr_lf = true) {
  std::vector<ReferenceLine> lines;
  for (const ReferenceSpan& span : reference_spans(input, cr_lf)) {
    lines.push_back({std::string(span.content), std::string(span.line).append(span.added_end)});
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
  // The keys lie in one buffer, each ended by a 0 byte, and positions are sorted rather than
  // lines: the fuzzer runs this for every input, and allocations cost most there.
  const std::vector<ReferenceSpan> lines = reference_spans(input, cr_lf);
  std::string content;
  std::string keys;
  std::vector<std::size_t> key_at;
  key_at.reserve(lines.size());
  for (const ReferenceSpan& line : lines) {
    content.assign(line.content);  // c_str() ends the line at its first 0 byte, as the order does
    key_at.push_back(keys.size());
    keys.resize(keys.size() + content.size() + 1);
    convert(content.c_str(), keys.data() + key_at.back());
  }
  std::vector<std::size_t> order(lines.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // strcmp's order, by hand: the sanitizers and the fuzzer watch every strcmp and its bytes.
  const auto before = [&](std::size_t a, std::size_t b) {
    const char* x = keys.c_str() + key_at[a];
    const char* y = keys.c_str() + key_at[b];
    for (; *x != 0 && *x == *y; ++x, ++y) {
    }
    return static_cast<unsigned char>(*x) < static_cast<unsigned char>(*y);
  };
  std::stable_sort(order.begin(), order.end(), before);
  std::string out;
  out.reserve(input.size() + 2);
  for (const std::size_t i : order) out.append(lines[i].line).append(lines[i].added_end);
  return out;
}

}  // namespace a_sort::testing
