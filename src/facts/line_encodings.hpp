// Which lines of a UTF-8 input are ordered as Windows-1251 text: those that are not
// well-formed UTF-8, such as lines pasted from a Windows-1251 file. Found where a line's end
// is looked for anyway, so that the check costs little more than that search.
#pragma once

#include <cstddef>
#include <string_view>

namespace a_sort {

// Where the line that holds `from` ends in the bytes up to `end`: right after its LF, or at
// `end`. `well_formed` tells whether the bytes from `from` to that LF are well-formed UTF-8
// (a character cut off by the LF or by `end` is not); `from` is where a character starts.
const char* utf8_line_after(const char* from, const char* end, bool& well_formed);

// Whether `bytes` are well-formed UTF-8; a character cut off by their end is not.
bool well_formed_utf8(std::string_view bytes);

}  // namespace a_sort
