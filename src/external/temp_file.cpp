#include "external/temp_file.hpp"

#include <cerrno>
#include <string>

#include "failure.hpp"
#include "platform/system.hpp"

namespace a_sort {
namespace {

const std::string& directory() {
  static const std::string dir = temp_directory();
  return dir;
}

}  // namespace

const char* temp_write_failure() {
  static const std::string what = "cannot write temporary file in " + directory();
  return what.c_str();
}

const char* temp_read_failure() {
  static const std::string what = "cannot read temporary file in " + directory();
  return what.c_str();
}

TempFile TempFile::create() {
  const char* const failure = temp_write_failure();  // made before errno is set
  errno = 0;
  std::FILE* file = open_temp_file(directory());
  if (!file) throw Failure{failure, errno};
  // Written through Output's buffer and read by offset: a buffer of the stream's own would
  // only take memory, for each run kept.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return TempFile(file);
}

TempFile::~TempFile() {
  if (file_) std::fclose(file_);  // a read-back file: nothing of it is wanted any more
}

std::size_t TempFile::read(std::uint64_t offset, char* into, std::size_t size) const {
  std::size_t got = 0;
  while (got < size) {
    errno = 0;
    const long long n = read_at(file_, offset + got, into + got, size - got);
    if (n < 0) throw Failure{temp_read_failure(), errno};
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

void TempFile::release_before(std::uint64_t offset) const { a_sort::release_before(file_, offset); }

}  // namespace a_sort
