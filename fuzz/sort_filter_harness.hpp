// The whole filter, through the code main runs, with main left out, on an input as standard
// input, within a given budget. The output
// must be exactly the model's: the input's lines, each with its line end, in stable order by
// their keys; and the run must succeed silently. Shared by the fuzz targets of the filter.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "external/memory_budget.hpp"
#include "platform/memory.hpp"
#include "platform/system.hpp"
#include "reference.hpp"
#include "shaped_input.hpp"
#include "sort_filter.hpp"

// libFuzzer's own mutation; absent from the replay program, which never mutates.
extern "C" __attribute__((weak)) std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size,
                                                              std::size_t max_size);

namespace a_sort::testing {

inline void check(bool ok) {
  if (!ok) std::abort();
}

inline ssize_t append_to_string(void* text, const char* bytes, std::size_t size) {
  static_cast<std::string*>(text)->append(bytes, size);
  return static_cast<ssize_t>(size);
}

// An unbuffered stream that appends to `text`. Kept from run to run, `text` soon holds enough
// room, so that a stream costs no more than its own setup.
inline std::FILE* open_string(std::string& text) {
  std::FILE* stream = fopencookie(&text, "w", {nullptr, append_to_string, nullptr, nullptr});
  check(stream && std::setvbuf(stream, nullptr, _IONBF, 0) == 0);
  return stream;
}

// Half the mutations make the input after its first `head` bytes shaped, if it is not, and
// change only its symbols: a plain input then lends its bytes as symbols, and the shaped
// inputs, few among the plain ones of the corpus, still get half the runs. The other half
// mutate as libFuzzer would.
inline std::size_t mutate_shaped_or_plain(std::uint8_t* data, std::size_t size,
                                          std::size_t max_size, unsigned seed, std::size_t head) {
  if (seed % 2 == 0 || max_size < head + 2) return LLVMFuzzerMutate(data, size, max_size);
  if (size < head + 2) size = head + 2;
  data[head] = static_cast<std::uint8_t>(shaped);
  return head + 1 + LLVMFuzzerMutate(data + head + 1, size - head - 1, max_size - head - 1);
}

// Runs the filter on `input` within `budget` and checks its output.
inline void check_filter(std::string& input, const Budget& budget) {
  static std::string out_bytes;
  static std::string err_bytes;
  static std::FILE* const err = open_string(err_bytes);  // never closed by the filter
  // The runs' temporary files in memory where the system has a folder there: on a disk,
  // creating and removing them took most of each run. Set before the first file is made.
  static const bool in_memory_folder = [] {
    struct stat folder;
    return !std::getenv("TMPDIR") && stat("/dev/shm", &folder) == 0 && S_ISDIR(folder.st_mode) &&
           setenv("TMPDIR", "/dev/shm", 0) == 0;
  }();
  static_cast<void>(in_memory_folder);
  std::FILE* in = fmemopen(input.data(), input.size(), "r");
  check(in);
  out_bytes.clear();
  std::FILE* out = open_string(out_bytes);

  const int status = sort_filter(in, out, err, budget);  // closes `out`
  std::fclose(in);
  check(status == 0 && err_bytes.empty());
  check(out_bytes == reference_sort(input, cr_lf_is_line_end));
}

}  // namespace a_sort::testing
