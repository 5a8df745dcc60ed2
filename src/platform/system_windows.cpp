// The system calls on Windows: the one file that sees <windows.h>.
// <stdlib.h> declares rand_s only when asked before its first inclusion.
#define _CRT_RAND_S
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/system.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace a_sort {

// A standard stream that has no handle stands on the number -2, not on one a file opened
// later could take.
void hold_standard_streams() {}

bool writable(std::FILE* out) { return _fileno(out) != -2; }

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

void keep_memory_as_charged() {}  // a thread's stack is reserved as it is used

std::string temp_directory() {
  char path[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof path, path);
  if (n == 0 || n > MAX_PATH) return ".";
  std::string dir(path, n);
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

// The name's randomness comes from the system (rand_s asks RtlGenRandom), not from
// std::random_device, which some MinGW runtimes make the same sequence in every process.
std::FILE* open_temp_file(const std::string& dir) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned high = 0;
    unsigned low = 0;
    errno_t error = rand_s(&high);
    if (error == 0) error = rand_s(&low);
    if (error != 0) {
      errno = error;
      return nullptr;
    }
    char name[32];
    std::snprintf(name, sizeof name, "\\a_sort-%08x%08x.tmp", high, low);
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
