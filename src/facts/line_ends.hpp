// How the input's lines end: decided once, with the other facts of the input, and asked by
// its lines in memory, its runs and their merge alike.
#pragma once

#include <cstddef>
#include <string_view>

#include "facts/line_feeds.hpp"
#include "key/key_bytes.hpp"

namespace a_sort {

// Whether lines that each end in a LF but perhaps the last, `last` their last byte, lack a
// line end; then they are given `missing`, the line end a last line without one gets (see
// LineEnds::missing), else nothing. The one rule for it, in memory and in runs alike.
inline bool lacks_line_end(char last) { return last != '\n'; }
inline std::string_view line_end_owed(char last, std::string_view missing) {
  return lacks_line_end(last) ? missing : std::string_view();
}

class LineEnds {
 public:
  // A LF ends a line; with `cr_lf` a CR right before that LF belongs to the line end, else
  // to the line.
  explicit LineEnds(bool cr_lf) : rule_(cr_lf ? LineEnd::cr_lf : LineEnd::lf) {}

  // The rule decided from the bytes an input starts with: settled when they hold the first
  // line's LF, else left for first_line_ends.
  static LineEnds of(std::string_view start, bool cr_lf) {
    LineEnds ends(cr_lf);
    const char* const lf = find_line_feed(start.data(), start.data() + start.size());
    if (lf) ends.first_line_ends(lf != start.data() ? lf[-1] : '\0');
    return ends;
  }

  // Where the key walk sees a line end (see key_bytes.hpp).
  LineEnd rule() const { return rule_; }

  // The line end a last line without one gets: the first line's, CR LF or LF. LF while the
  // first line has not been seen to its end, which stays so for an input of one line
  // without a line end.
  std::string_view missing() const { return missing_; }
  // The same of `bytes`, which may be empty and then owe nothing.
  std::string_view owed_by(std::string_view bytes) const {
    return bytes.empty() ? std::string_view() : line_end_owed(bytes.back(), missing_);
  }
  // The most bytes that is: room for it beside an input's lines.
  static constexpr std::size_t most_missing = 2;  // CR LF
  bool decided() const { return decided_; }

  // The first line is seen to end in a LF after `before`, its byte before the LF ('\0' for
  // none); after the first, calls change nothing.
  void first_line_ends(char before) {
    if (decided_) return;
    missing_ = rule_ == LineEnd::cr_lf && before == '\r' ? "\r\n" : "\n";
    decided_ = true;
  }

 private:
  LineEnd rule_;
  bool decided_ = false;
  std::string_view missing_ = "\n";
};

}  // namespace a_sort
