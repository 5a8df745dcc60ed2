// What holds for the whole input and is decided once, from its start: every run of an input
// sorted in runs is read and written by these facts, never by what its own block shows.
#pragma once

#include <string_view>

#include "facts/encoding.hpp"
#include "facts/line_ends.hpp"

namespace a_sort {

struct InputForm {
  Encoding encoding = Encoding::windows_1251;
  // What the bytes read so far tell of the encoding, which follows it (a byte order mark
  // settles it at once).
  EncodingEvidence evidence;
  // The byte order mark the input begins with, or nothing: it goes out first, unsorted.
  std::string_view bom;
  // Where lines end (a CR right before a LF belongs to the line end where system.hpp's
  // cr_lf_is_line_end says so) and the line end a last line without one gets. Undecided
  // while the first line has not been seen to its end, when it is longer than a block.
  LineEnds line_ends{false};

  // The input's next bytes, past its first block.
  void read_on(std::string_view bytes) {
    if (encoding_settled()) return;
    evidence.add(bytes);
    encoding = evidence.encoding();
  }

  // The input ends after the bytes read.
  void read_to_end() {
    if (encoding_settled()) return;
    evidence.end();
    encoding = evidence.encoding();
  }

  // Whether lines read so far may hold bytes above 0x7F while the sample is not read whole:
  // then the input must be read on before they are sorted (or end). Lines of ASCII alone
  // order the same in either encoding.
  bool encoding_open() const { return !encoding_settled() && evidence.started(); }

  // Whether bytes still to come can change the encoding no more.
  bool encoding_settled() const { return !bom.empty() || evidence.complete(); }
};

// The facts of an input whose first block is `first`, all of it when `whole`: the one place
// they are decided.
InputForm decide_form(std::string_view first, bool whole);

}  // namespace a_sort
