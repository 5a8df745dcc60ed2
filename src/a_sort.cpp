// a_sort: reads Windows-1251 lines from standard input and writes them back in Russian
// dictionary order, every byte of every line unchanged.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "lines.hpp"
#include "platform.hpp"

namespace {

using namespace a_sort;

[[noreturn]] void fail(const char* what, int error) {
  std::fprintf(stderr, "a_sort: %s: %s\n", what, std::strerror(error));
  std::exit(2);
}

[[noreturn]] void fail_write() { fail("cannot write standard output", errno); }

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// All of standard input in one block that grows by doubling; realloc can move a large
// block by remapping its pages rather than copying them.
struct Input {
  std::unique_ptr<char, FreeDeleter> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

Input read_all() {
  Input in;
  std::size_t capacity = 0;
  for (;;) {
    if (in.size == capacity) {
      capacity = capacity ? capacity * 2 : std::size_t{1} << 16;
      char* grown = static_cast<char*>(std::realloc(in.data.get(), capacity));
      if (!grown) throw std::bad_alloc();
      in.data.release();
      in.data.reset(grown);
    }
    const std::size_t wanted = capacity - in.size;
    errno = 0;
    const std::size_t got = std::fread(in.data.get() + in.size, 1, wanted, stdin);
    in.size += got;
    if (got < wanted) {
      if (std::ferror(stdin)) fail("cannot read standard input", errno);
      if (std::feof(stdin)) return in;
    }
  }
}

// Gathers lines into large writes; a line longer than the buffer goes out on its own.
class Output {
 public:
  Output() : buffer_(std::size_t{1} << 20) {}

  void put(std::string_view bytes) {
    if (bytes.size() > buffer_.size() - used_) {
      flush();
      if (bytes.size() > buffer_.size()) return write(bytes);
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  void flush() {
    write({buffer_.data(), used_});
    used_ = 0;
  }

 private:
  static void write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) fail_write();
  }

  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

void write_all(std::string_view input, const std::vector<LineRef>& lines) {
  Output out;
  for (const LineRef& line : lines) {
    const std::string_view raw = raw_line(input, line.start);
    out.put(raw);
    if (raw.back() != '\n') out.put(missing_line_end(input, cr_lf_is_line_end));
  }
  out.flush();
  // A full disk or a closed pipe often shows only here.
  if (std::fflush(stdout) != 0) fail_write();
  if (std::fclose(stdout) != 0) fail_write();
}

}  // namespace

int main() {
  try {
    const Input input = read_all();
    std::vector<LineRef> lines = index_lines(input.view(), cr_lf_is_line_end);
    sort_lines(input.view(), lines, cr_lf_is_line_end);
    write_all(input.view(), lines);
  } catch (const std::bad_alloc&) {
    std::fputs("a_sort: out of memory\n", stderr);
    return 2;
  }
  return 0;
}
