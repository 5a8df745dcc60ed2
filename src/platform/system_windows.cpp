// The system calls on Windows: the one file that sees <windows.h>.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "platform/system.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace a_sort {

void read_standard_input_in_binary() { _setmode(_fileno(stdin), _O_BINARY); }

// Every stream is read as a pipe is.
FileExtent file_extent(std::FILE*) { return {}; }

void advise_large_pages(void*, std::size_t) {}

SystemMemory system_memory() {
  SystemMemory memory;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) {
    memory.physical = status.ullTotalPhys;
    memory.address_space_left = status.ullAvailVirtual;
  }
  return memory;
}

void share_one_allocator_arena() {}

std::string temp_directory() {
  char path[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof path, path);
  if (n == 0 || n > MAX_PATH) return ".";
  std::string dir(path, n);
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

std::FILE* open_temp_file(const std::string& dir) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "\\a_sort-%08x%08x.tmp", random(), random());
    const std::string path = dir + name;
    const int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                         _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, "w+b");
    if (!file) _close(fd);
    return file;
  }
  errno = EEXIST;
  return nullptr;
}

long long read_at(std::FILE* file, std::uint64_t offset, void* into, std::size_t size) {
  const int fd = _fileno(file);
  if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return _read(fd, into, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

std::size_t open_files_allowed() {
  return 500;  // the C runtime's default of 512 streams
}

}  // namespace a_sort
