#include "facts/input_form.hpp"

#include "platform/system.hpp"
#include "sort/lines.hpp"

namespace a_sort {

InputForm decide_form(std::string_view first) {
  InputForm form;
  form.cr_lf = cr_lf_is_line_end;
  // Not a view of `first`, which the runs may move.
  if (!byte_order_mark(first).empty()) form.bom = utf8_bom;
  form.encoding = form.bom.empty() ? Encoding::windows_1251 : Encoding::utf8;
  form.read_on(first);
  first.remove_prefix(form.bom.size());
  // With no LF in the block the first line goes on past it; an input of one line without
  // any line end gets LF, which `decided` false leaves.
  if (first.find('\n') != std::string_view::npos) {
    // The encoding takes no part in where lines end.
    form.missing_line_end = Lines(first, form.cr_lf, Encoding::windows_1251).missing_line_end();
    form.decided = true;
  }
  return form;
}

}  // namespace a_sort
