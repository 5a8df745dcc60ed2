#include "facts/input_form.hpp"

#include "platform/system.hpp"

namespace a_sort {

InputForm decide_form(std::string_view first, bool whole) {
  InputForm form;
  // Not a view of `first`, which the runs may move.
  if (!byte_order_mark(first).empty()) form.bom = utf8_bom;
  form.encoding = form.bom.empty() ? Encoding::windows_1251 : Encoding::utf8;
  form.read_on(first);
  if (whole) form.read_to_end();
  first.remove_prefix(form.bom.size());
  form.line_ends = LineEnds::of(first, cr_lf_is_line_end);
  return form;
}

}  // namespace a_sort
