// The two encodings a line's key is read in: which one holds for an input, and for each of
// its lines, is decided later, by what the input's bytes show (facts/).
#pragma once

namespace a_sort {

enum class Encoding : unsigned char { windows_1251, utf8 };

}  // namespace a_sort
