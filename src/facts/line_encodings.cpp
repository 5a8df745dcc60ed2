#include "facts/line_encodings.hpp"

#include "facts/encoding.hpp"

namespace a_sort {
namespace detail {

const char* decode_utf8_line(const char* from, const char* past, const char* end, bool& well_formed,
                             bool& ended) {
  Utf8Steps steps;
  ended = true;
  for (;; ++from) {
    if (from == end) {
      well_formed = !steps.pending();
      return end;
    }
    if (from >= past && !steps.pending()) {
      ended = false;
      return from;
    }
    const Utf8Steps::Step step = steps.step(static_cast<unsigned char>(*from));
    if (step == Utf8Steps::ill_formed || step == Utf8Steps::ill_formed_twice) {
      well_formed = false;
      return line_after(from, end);
    }
    if (*from == '\n') {
      well_formed = true;
      return from + 1;
    }
  }
}

}  // namespace detail

bool well_formed_utf8(std::string_view bytes) {
  bool well_formed = true;
  const char* const end = bytes.data() + bytes.size();
  for (const char* line = bytes.data(); line != end && well_formed;) {
    line = utf8_line_after(line, end, well_formed);
  }
  return well_formed;
}

}  // namespace a_sort
