// The fuzzer's bytes, as they stand or decoded into lines with long shared stems (see
// shaped_input.hpp), as standard input of the whole filter, through the code main runs. The
// output must be exactly the model's: the input's lines, each with its line end, in stable
// order by the keys convert builds; and the run must succeed silently.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "external/memory_budget.hpp"
#include "platform/system.hpp"
#include "reference.hpp"
#include "shaped_input.hpp"
#include "sort_filter.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

ssize_t append(void* text, const char* bytes, std::size_t size) {
  static_cast<std::string*>(text)->append(bytes, size);
  return static_cast<ssize_t>(size);
}

// An unbuffered stream that appends to `text`. Kept from run to run, `text` soon holds enough
// room, so that a stream costs no more than its own setup.
std::FILE* open_string(std::string& text) {
  std::FILE* stream = fopencookie(&text, "w", {nullptr, append, nullptr, nullptr});
  check(stream && std::setvbuf(stream, nullptr, _IONBF, 0) == 0);
  return stream;
}

}  // namespace

// libFuzzer's own mutation; absent from the replay program, which never mutates.
extern "C" __attribute__((weak)) std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size,
                                                              std::size_t max_size);

// Half the mutations make the input shaped, if it is not, and change only its symbols: a plain
// input then lends its bytes as symbols, and the shaped inputs, few among the plain ones of the
// corpus, still get half the runs. The other half mutate as libFuzzer would.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned seed) {
  if (seed % 2 == 0 || max_size < 2) return LLVMFuzzerMutate(data, size, max_size);
  data[0] = static_cast<std::uint8_t>(a_sort::testing::shaped);
  if (size < 2) size = 2;
  return 1 + LLVMFuzzerMutate(data + 1, size - 1, max_size - 1);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string out_bytes;
  static std::string err_bytes;
  static std::FILE* const err = open_string(err_bytes);  // never closed by the filter
  // What main's call works out from the system's limits for every run, once.
  static const a_sort::Budget budget = a_sort::plan_budget(a_sort::memory_allowed());
  std::string input =
      a_sort::testing::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  std::FILE* in = fmemopen(input.data(), input.size(), "r");
  check(in);
  out_bytes.clear();
  std::FILE* out = open_string(out_bytes);

  const int status = a_sort::sort_filter(in, out, err, budget);  // closes `out`
  std::fclose(in);
  check(status == 0 && err_bytes.empty());
  check(out_bytes == a_sort::testing::reference_sort(input, a_sort::cr_lf_is_line_end));
  return 0;
}
