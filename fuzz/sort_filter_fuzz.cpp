// The fuzzer's bytes as standard input of the whole filter, through the code main runs. The
// output must be exactly the model's: the input's lines, each with its line end, in stable
// order by the keys convert builds; and the run must succeed silently.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform.hpp"
#include "reference.hpp"
#include "sort_filter.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::FILE* in = fmemopen(input.data(), input.size(), "r");
  char* out_bytes = nullptr;
  std::size_t out_size = 0;
  std::FILE* out = open_memstream(&out_bytes, &out_size);
  char* err_bytes = nullptr;
  std::size_t err_size = 0;
  std::FILE* err = open_memstream(&err_bytes, &err_size);
  check(in && out && err);

  const int status = a_sort::sort_filter(in, out, err);  // closes `out` when it succeeds
  std::fclose(in);
  std::fclose(err);
  check(status == 0 && err_size == 0);
  check(std::string_view(out_bytes, out_size) ==
        a_sort::testing::reference_sort(input, a_sort::cr_lf_is_line_end));
  std::free(out_bytes);
  std::free(err_bytes);
  return 0;
}
