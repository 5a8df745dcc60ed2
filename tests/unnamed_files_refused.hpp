// A file system that cannot make unnamed files, as far as this process can tell: while
// refused, every open() with O_TMPFILE made by this program's own code fails with EOPNOTSUPP,
// as on such a file system, so that the filter's temporary files take their other way. Linked
// into a test program, whose open() it replaces; children forked after the call inherit it.
#pragma once

namespace a_sort::testing {

void refuse_unnamed_files(bool refuse);

// How many opens this process refused.
long unnamed_files_refused();

}  // namespace a_sort::testing
