// What holds for the whole input and is decided once, from its start: every run of an input
// sorted in runs is read and written by these facts, never by what its own block shows.
#pragma once

#include <string_view>

#include "facts/encoding.hpp"
#include "key/key_walk.hpp"

namespace a_sort {

struct InputForm {
  Encoding encoding = Encoding::windows_1251;
  // The byte order mark the input begins with, or nothing: it goes out first, unsorted.
  std::string_view bom;
  // A CR right before a LF belongs to the line end (see system.hpp's cr_lf_is_line_end).
  bool cr_lf = false;
  // The line end a last line without one gets: the first line's, CR LF or LF.
  std::string_view missing_line_end = "\n";
  // False while the first line has not been seen to its end (a line longer than a block):
  // see first_line_ends.
  bool decided = false;

  LineEnd line_end() const { return cr_lf ? LineEnd::cr_lf : LineEnd::lf; }

  // Settles missing_line_end once the first line is seen to end in a LF after `before`,
  // the byte before it.
  void first_line_ends(char before) {
    if (decided) return;
    missing_line_end = cr_lf && before == '\r' ? "\r\n" : "\n";
    decided = true;
  }
};

// The facts of an input whose first block is `first`: the one place they are decided.
InputForm decide_form(std::string_view first);

}  // namespace a_sort
