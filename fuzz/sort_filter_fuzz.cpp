// The fuzzer's bytes, as they stand or decoded into lines with long shared stems (see
// shaped_input.hpp), as standard input of the whole filter, through the code main runs, within
// the system's budget or one so small that the input goes to runs and merges (see
// small_budget). The output must be exactly the model's: the input's lines, each with its line
// end, in stable order by their keys; and the run must succeed silently.
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// An input whose first byte is `budgeted` runs within the budget its second byte picks, on
// the input the bytes after those two stand for; any other within the system's budget, so
// that inputs saved before budgets were fuzzed keep their meaning.
constexpr char budgeted = '\x02';

// Budgets far smaller than any system's, as the byte `b` picks them for an input of `size`
// bytes: blocks of 2 to 16 parts of it (16 bytes at least), so that the input goes to runs
// and lines outgrow blocks, yet a run costs its temporary file only a few times over; 1 to 64
// lines sorted at once; merge buffers of 16 bytes to 2 KiB, shorter than many lines; two to
// five runs merged at once, and up to three more kept before some are merged while reading.
a_sort::Budget small_budget(unsigned char b, std::size_t size) {
  a_sort::Budget budget{};
  budget.in_memory = std::max<std::size_t>(16, size / (2 + (b & 7u) * 2));
  budget.run_lines = std::size_t{1} << (b >> 3 & 3u) * 2;
  budget.merge = std::size_t{16} << ((b ^ b >> 3) & 7u);
  budget.fan_in = 2 + (b >> 5 & 3u);
  budget.open_runs = budget.fan_in + (b >> 7) * 3;
  return budget;
}

}  // namespace

// libFuzzer's own mutation; absent from the replay program, which never mutates.
extern "C" __attribute__((weak)) std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size,
                                                              std::size_t max_size);

// Half the mutations make the input shaped, if it is not, and change only its symbols: a plain
// input then lends its bytes as symbols, and the shaped inputs, few among the plain ones of the
// corpus, still get half the runs. Half of those, and of the others, also run within a small
// budget (a budget byte is put in front, or kept, and changed now and then). The other half
// mutate as libFuzzer would.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned seed) {
  if (seed % 2 == 0 || max_size < 4) return LLVMFuzzerMutate(data, size, max_size);
  std::size_t head = 0;
  if (seed % 4 == 3) {
    if (size == 0 || data[0] != budgeted) {
      // Room for the two bytes in front.
      size = std::min(size, max_size - 2);
      std::memmove(data + 2, data, size);
      size += 2;
      data[0] = budgeted;
      data[1] = static_cast<std::uint8_t>(seed >> 8);
    } else if (seed % 16 == 15) {
      data[1] = static_cast<std::uint8_t>(seed >> 8);
    }
    head = 2;
  } else if (size >= 2 && data[0] == budgeted) {
    head = 2;
  }
  data[head] = static_cast<std::uint8_t>(a_sort::testing::shaped);
  if (size < head + 2) size = head + 2;
  return head + 1 + LLVMFuzzerMutate(data + head + 1, size - head - 1, max_size - head - 1);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
  // What main's call works out from the system's limits for every run, once.
  static const a_sort::Budget system_budget = a_sort::plan_budget(a_sort::memory_allowed());
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool small = bytes.size() >= 2 && bytes[0] == budgeted;
  const auto budget_byte = static_cast<unsigned char>(small ? bytes[1] : 0);
  if (small) bytes.remove_prefix(2);
  std::string input = a_sort::testing::decode(bytes);
  const a_sort::Budget budget = small ? small_budget(budget_byte, input.size()) : system_budget;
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
