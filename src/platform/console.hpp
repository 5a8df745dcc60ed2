// A console window as standard input or output (Windows): it shows and gives characters,
// not bytes, so the program's bytes are converted to and from them there. Elsewhere a
// terminal takes the bytes as they are, and no stream is a console.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace a_sort {

// Whether `stream` is a console window.
bool is_console(std::FILE* stream);

// Writes `bytes` to the console `stream` as the characters they encode: Windows-1251, or
// UTF-8 when `utf8`; each LF as a line end. Sets `taken` to how many bytes it wrote: all,
// but for a UTF-8 character cut short at their end unless `last`, which the next call is
// to be given again. False with errno set when the console cannot be written.
bool write_console(std::FILE* stream, std::string_view bytes, bool utf8, bool last,
                   std::size_t& taken);

// What was typed at a console: every line up to one of Ctrl-Z alone (or the console's end),
// as UTF-8 with LF line ends.
struct Typed {
  bool console = false;  // false: the stream is no console, and nothing was read
  int error = 0;         // an errno value when the console could not be read
  std::string text;
};

Typed read_console(std::FILE* stream);

}  // namespace a_sort
