// A temporary file of the program's own, for the sorted runs of an input too large for
// memory; and the failures of writing or reading one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace a_sort {

// "cannot write temporary file in DIR" and "cannot read temporary file in DIR".
const char* temp_write_failure();
const char* temp_read_failure();

class TempFile {
 public:
  // A new, empty file in the temporary folder (see system.hpp's open_temp_file). Throws
  // Failure when it cannot be made.
  static TempFile create();

  TempFile() = default;
  TempFile(TempFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
  TempFile& operator=(TempFile&& other) noexcept {
    std::swap(file_, other.file_);
    return *this;
  }
  ~TempFile();

  std::FILE* stream() const { return file_; }

  // Up to `size` bytes at `offset`, fewer only at the end of the file. Throws Failure.
  std::size_t read(std::uint64_t offset, char* into, std::size_t size) const;

  // The bytes before `offset` will not be read again (see release_before).
  void release_before(std::uint64_t offset) const;

 private:
  explicit TempFile(std::FILE* file) : file_(file) {}
  std::FILE* file_ = nullptr;
};

}  // namespace a_sort
