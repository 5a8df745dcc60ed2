// The system calls and the console on Windows: the one file that sees <windows.h>.
// <stdlib.h> declares rand_s only when asked before its first inclusion.
#define _CRT_RAND_S
#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>

#include "platform/console.hpp"
#include "platform/system.hpp"
#include "platform/system_threads.hpp"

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

void fail_writes_past_file_size_limit() {}  // Windows has no file-size limit of this kind

bool writable(std::FILE* out) { return _fileno(out) != -2; }

void widen_pipe(std::FILE*) {}  // a pipe's size is set by whoever creates it

// A closed standard input (number -2) is left alone: _setmode would call the runtime's
// invalid-parameter handler, which may end the process; reading it then fails as it should.
void read_standard_input_in_binary() {
  if (_fileno(stdin) >= 0) _setmode(_fileno(stdin), _O_BINARY);
}

FileExtent file_extent(std::FILE* in) {
  const int fd = _fileno(in);
  struct _stat64 file {};
  if (fd < 0 || _fstat64(fd, &file) != 0 || (file.st_mode & _S_IFMT) != _S_IFREG) return {};
  const long long position = _ftelli64(in);  // of the stream, which reads ahead of it
  if (position < 0 || file.st_size < 0) return {};
  return {true, static_cast<std::uint64_t>(position), static_cast<std::uint64_t>(file.st_size)};
}

void advise_large_pages(void*, std::size_t) {}

void* grow_large_block(void* block, std::size_t size) { return std::realloc(block, size); }

void free_large_block(void* block) { std::free(block); }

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

// The limits of a control group are Linux's.
void keep_written_pages_within(std::size_t) {}
void written_out(std::FILE*) {}

// Path names go to and from the system as wide characters, and are UTF-8 within the
// program: a folder's name outside the ANSI code page (a Cyrillic user name on an English
// system) would come out of the ANSI calls as question marks, a name that opens nothing.
namespace {

std::wstring wide_of(std::string_view utf8) {
  const int size = static_cast<int>(utf8.size());
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), count);
  return wide;
}

std::string utf8_of(std::wstring_view wide) {
  const int size = static_cast<int>(wide.size());
  const int count =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, bytes.data(), count, nullptr, nullptr);
  return bytes;
}

}  // namespace

std::string temp_directory() {
  wchar_t path[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, path);
  if (n == 0 || n > MAX_PATH) return ".";
  std::wstring dir(path, n);
  while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  return utf8_of(dir);
}

// The name's randomness comes from the system (rand_s asks RtlGenRandom), not from
// std::random_device, which some MinGW runtimes make the same sequence in every process.
std::FILE* open_temp_file(const std::string& dir) {
  const std::wstring folder = wide_of(dir);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned high = 0;
    unsigned low = 0;
    errno_t error = rand_s(&high);
    if (error == 0) error = rand_s(&low);
    if (error != 0) {
      errno = error;
      return nullptr;
    }
    wchar_t name[32];
    std::swprintf(name, 32, L"\\a_sort-%08x%08x.tmp", high, low);
    const std::wstring path = folder + name;
    const int fd = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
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

bool seek_stream(std::FILE* stream, std::uint64_t offset) {
  return _fseeki64(stream, static_cast<long long>(offset), SEEK_SET) == 0;
}

void release_before(std::FILE*, std::uint64_t) {}  // the file's pages go when it closes

long long read_at(std::FILE* file, std::uint64_t offset, void* into, std::size_t size) {
  const int fd = _fileno(file);
  if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return _read(fd, into, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

std::size_t open_files_allowed() {
  return 500;  // the C runtime's default of 512 streams
}

// The mask is of one processor group, at most 64 CPUs: before Windows 11 the threads a
// process starts stay in its group (from 11 on they may spread over all), so one group is
// what every version gives. A process whose threads are already in several groups has no
// mask (both are zero): then every active CPU counts.
unsigned affinity_cpus() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  unsigned count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    if (process == 0 && system == 0) count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    for (; process != 0; process &= process - 1) ++count;
  }
  return std::max(count, 1u);
}

// The crew's threads. A slim lock and a condition variable are each one pointer, all zero
// when new, and live where the crew keeps them.
namespace system_threads {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

namespace {
SRWLOCK* slim(void*& state) { return reinterpret_cast<SRWLOCK*>(&state); }
CONDITION_VARIABLE* variable(void*& state) { return reinterpret_cast<CONDITION_VARIABLE*>(&state); }
}  // namespace

void Mutex::lock() { AcquireSRWLockExclusive(slim(state_)); }
void Mutex::unlock() { ReleaseSRWLockExclusive(slim(state_)); }

void Condition::notify_one() { WakeConditionVariable(variable(state_)); }
void Condition::notify_all() { WakeAllConditionVariable(variable(state_)); }
void Condition::wait(Mutex& held) {
  SleepConditionVariableSRW(variable(state_), slim(held.state_), INFINITE, 0);
}

// The stack size is what the thread reserves, as the POSIX threads' is; without the flag it
// would be what it commits at once, beside the program's default reservation.
void Thread::start(std::unique_ptr<Job> job) {
  const LPTHREAD_START_ROUTINE entry = [](void* started) -> DWORD {
    std::unique_ptr<Job>(static_cast<Job*>(started))->run();
    return 0;
  };
  handle_ = CreateThread(nullptr, thread_stack_size, entry, job.get(),
                         STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!handle_) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateThread");
  }
  job.release();
}

void Thread::join() {
  if (!handle_) return;
  WaitForSingleObject(handle_, INFINITE);
  CloseHandle(handle_);
  handle_ = nullptr;
}

Thread::~Thread() { join(); }

}  // namespace system_threads

// Consoles: written with WriteConsoleW and read with ReadConsoleW, in characters, whatever
// code page the console shows (a Russian system's is 866, not 1251).
namespace {

constexpr UINT windows_1251 = 1251;

HANDLE handle_of(std::FILE* stream) {
  const int fd = _fileno(stream);
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// How many of `bytes` end with a whole UTF-8 character: all, but for a lead byte at the end
// whose character goes on past them.
std::size_t whole_utf8(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[n - back]);
    if (byte < 0x80) return n;
    if (byte >= 0xC0) {
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      return length > back ? n - back : n;
    }
  }
  return n;
}

// The characters `bytes` encode, each LF after a CR as the console's line end wants; an
// ill-formed byte shows as U+FFFD.
std::wstring characters(std::string_view bytes, bool utf8) {
  const UINT page = utf8 ? CP_UTF8 : windows_1251;
  const int size = static_cast<int>(bytes.size());
  const int count = MultiByteToWideChar(page, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(page, 0, bytes.data(), size, wide.data(), count);
  std::wstring shown;
  shown.reserve(wide.size() + wide.size() / 8);
  for (const wchar_t c : wide) {
    if (c == L'\n') shown += L'\r';
    shown += c;
  }
  return shown;
}

bool write_characters(HANDLE console, const std::wstring& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto count = static_cast<DWORD>(std::min<std::size_t>(text.size() - at, 8192));
    DWORD written = 0;
    if (!WriteConsoleW(console, text.data() + at, count, &written, nullptr) || written == 0) {
      errno = EIO;
      return false;
    }
    at += written;
  }
  return true;
}

// The UTF-8 form of `text`, each CR LF as LF, as text mode reads a line end.
std::string utf8_lines(const std::wstring& text) {
  std::wstring lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    lines += text[i];
  }
  return utf8_of(lines);
}

}  // namespace

bool is_console(std::FILE* stream) {
  const HANDLE handle = handle_of(stream);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode);
}

bool write_console(std::FILE* stream, std::string_view bytes, bool utf8, bool last,
                   std::size_t& taken) {
  const HANDLE console = handle_of(stream);
  const std::size_t whole = utf8 && !last ? whole_utf8(bytes) : bytes.size();
  // In pieces, so that a long line needs no wide copy of its own size.
  for (taken = 0; taken < whole;) {
    std::string_view piece = bytes.substr(taken, std::min<std::size_t>(whole - taken, 1 << 16));
    if (utf8 && taken + piece.size() < whole) piece = piece.substr(0, whole_utf8(piece));
    if (!write_characters(console, characters(piece, utf8))) return false;
    taken += piece.size();
  }
  return true;
}

Typed read_console(std::FILE* stream) {
  Typed typed;
  if (!is_console(stream)) return typed;
  typed.console = true;
  const HANDLE console = handle_of(stream);
  std::wstring text;
  wchar_t chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadConsoleW(console, chunk, 4096, &got, nullptr)) {
      typed.error = EIO;
      return typed;
    }
    if (got == 0) break;
    text.append(chunk, got);
    if (text.back() != L'\n') continue;  // a line longer than the chunk goes on
    const std::size_t before = text.size() >= 2 ? text.rfind(L'\n', text.size() - 2) : text.npos;
    const std::size_t start = before == text.npos ? 0 : before + 1;
    const std::wstring_view line = std::wstring_view(text).substr(start);
    if (line == L"\x1A\r\n" || line == L"\x1A\n") {
      text.erase(start);
      break;
    }
  }
  typed.text = utf8_lines(text);
  return typed;
}

}  // namespace a_sort
