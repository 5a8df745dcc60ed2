// a_sort: reads Windows-1251 lines from standard input and writes them back in Russian
// dictionary order, every byte of every line unchanged.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "lines.hpp"
#include "platform.hpp"
#include "sort_filter.hpp"

namespace a_sort {
namespace {

// What failed, and the system's reason.
struct Failure {
  const char* what;
  int error;
};

constexpr const char* cannot_read = "cannot read standard input";
constexpr const char* cannot_write = "cannot write standard output";

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// All of the input: a regular file mapped into memory where the system offers that, else
// one block that grows by doubling (realloc can move a large block by remapping its pages
// rather than copying them).
struct Input {
  explicit Input(std::FILE* in) : mapped(in) {}
  MappedInput mapped;
  std::unique_ptr<char, FreeDeleter> data;
  std::size_t size = 0;
  std::string_view view() const {
    if (mapped.data()) return {mapped.data(), mapped.size()};
    return {data.get(), size};
  }
};

std::unique_ptr<Input> read_all(std::FILE* in) {
  auto owned = std::make_unique<Input>(in);
  if (owned->mapped.data()) return owned;
  Input& input = *owned;
  std::size_t capacity = 0;
  for (;;) {
    if (input.size == capacity) {
      capacity = capacity ? capacity * 2 : std::size_t{1} << 16;
      char* grown = static_cast<char*>(std::realloc(input.data.get(), capacity));
      if (!grown) throw std::bad_alloc();
      static_cast<void>(input.data.release());
      input.data.reset(grown);
    }
    const std::size_t wanted = capacity - input.size;
    errno = 0;
    const std::size_t got = std::fread(input.data.get() + input.size, 1, wanted, in);
    input.size += got;
    if (got < wanted) {
      if (std::ferror(in)) throw Failure{cannot_read, errno};
      if (std::feof(in)) return owned;
    }
  }
}

// Gathers lines into large writes; a line longer than the buffer goes out on its own.
class Output {
 public:
  // No larger than the output can be, the input and a line end, so a small input gets a
  // small buffer.
  Output(std::FILE* out, std::size_t input_size)
      : out_(out), size_(std::min(input_size + 2, max_size)), buffer_(new char[size_]) {}

  void put(std::string_view bytes) {
    if (bytes.size() > size_ - used_) {
      flush();
      if (bytes.size() > size_) return write(bytes);
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  // Writes what is gathered and closes the stream: a full disk or a closed pipe often shows
  // only when the stream is flushed or closed.
  void close() {
    write({buffer_.get(), used_});
    used_ = 0;
    errno = 0;
    if (std::fflush(out_) != 0) throw Failure{cannot_write, errno};
    std::FILE* out = std::exchange(out_, nullptr);
    if (std::fclose(out) != 0) throw Failure{cannot_write, errno};
  }

 private:
  void flush() {
    write({buffer_.get(), used_});
    used_ = 0;
  }

  void write(std::string_view bytes) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
      throw Failure{cannot_write, errno};
    }
  }

  static constexpr std::size_t max_size = std::size_t{1} << 20;
  std::FILE* out_;
  std::size_t size_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

void write_all(std::string_view input, const Sorted& sorted, Output& out) {
  const std::string_view line_end = missing_line_end(input, cr_lf_is_line_end);
  // Bytes of whole lines; only the input's last line can lack its line end.
  const auto put_lines = [&](std::string_view lines) {
    out.put(lines);
    if (!lines.empty() && lines.back() != '\n') out.put(line_end);
  };
  if (sorted.form == Sorted::Form::as_read) {
    put_lines(input);
    return out.close();
  }
  if (sorted.form == Sorted::Form::runs_back) {
    for (std::size_t r = sorted.runs.size(); r-- > 0;) {
      const std::size_t to = r + 1 < sorted.runs.size() ? sorted.runs[r + 1] : input.size();
      put_lines(input.substr(sorted.runs[r], to - sorted.runs[r]));
    }
    return out.close();
  }
  const LineTable& lines = sorted.lines;
  // Sorted lines lie all over the input: ask for the next ones early.
  constexpr std::size_t ahead = 16;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i + ahead < lines.size()) prefetch(input.data() + line_start(input, lines[i + ahead]));
    put_lines(raw_line(input, lines[i]));
  }
  out.close();
}

}  // namespace

int sort_filter(std::FILE* in, std::FILE* out, std::FILE* err) {
  try {
    const std::unique_ptr<Input> input = read_all(in);
    const Sorted sorted = sort_lines(input->view(), cr_lf_is_line_end);
    // Allocated before the first byte goes out, so running out of memory writes nothing.
    Output output(out, input->view().size());
    write_all(input->view(), sorted, output);
  } catch (const std::bad_alloc&) {
    std::fputs("a_sort: out of memory\n", err);
    return 2;
  } catch (const Failure& failure) {
    std::fprintf(err, "a_sort: %s: %s\n", failure.what, std::strerror(failure.error));
    return 2;
  }
  return 0;
}

}  // namespace a_sort

#ifndef A_SORT_NO_MAIN
int main() { return a_sort::sort_filter(stdin, stdout, stderr); }
#endif
