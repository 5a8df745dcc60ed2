#include "facts/input_form.hpp"

#include "platform/system.hpp"

namespace a_sort {

InputForm decide_form(std::string_view first) {
  InputForm form;
  form.encoding = detect_encoding(first);
  // Not a view of `first`, which the runs may move.
  if (!byte_order_mark(first).empty()) form.bom = utf8_bom;
  first.remove_prefix(form.bom.size());
  form.line_ends = LineEnds::of(first, cr_lf_is_line_end);
  return form;
}

}  // namespace a_sort
