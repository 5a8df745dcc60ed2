// Which lines of a UTF-8 input are ordered as Windows-1251 text: those that are not
// well-formed UTF-8, such as lines pasted from a Windows-1251 file.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace a_sort {

// Whether `bytes` are well-formed UTF-8; a character cut off by their end is not.
bool well_formed_utf8(std::string_view bytes);

// Where the lines of `input` that are not well-formed UTF-8 start, in input order. A line
// ends after its LF.
std::vector<std::size_t> ill_formed_lines(std::string_view input);

}  // namespace a_sort
