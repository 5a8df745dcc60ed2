// The system calls on POSIX systems (Linux, the BSDs, macOS).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/console.hpp"
#include "platform/system.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#include <pthread.h>
#endif

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <thread>

namespace a_sort {
namespace {

// The soft limit `resource` sets, less what `in_use` reports this process holds.
std::uint64_t rlimit_left(int resource, std::uint64_t in_use) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  const auto cur = static_cast<std::uint64_t>(limit.rlim_cur);
  return cur > in_use ? cur - in_use : 0;
}

// The process's address space, its resident pages and its data in bytes, from Linux's
// /proc/self/statm; zeros where there is no such file.
void memory_in_use(std::uint64_t& address_space, std::uint64_t& in_memory, std::uint64_t& data) {
  address_space = in_memory = data = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return;
  unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data_pages = 0;
  if (std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib,
                  &data_pages) == 6) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    address_space = size * page;
    in_memory = resident * page;
    data = data_pages * page;
  }
  std::fclose(statm);
}

}  // namespace

void hold_standard_streams() {
  // A closed one is opened onto the null device the wrong way round, so that reading or
  // writing it fails with EBADF as a closed descriptor does. open takes the lowest free
  // number, which is `fd`: the ones below are open by then.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    }
  }
}

void fail_writes_past_file_size_limit() {
#ifdef SIGXFSZ
  signal(SIGXFSZ, SIG_IGN);
#endif
}

bool writable(std::FILE* out) {
  const int fd = fileno(out);
  if (fd < 0) return true;  // a stream in memory
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1) return errno != EBADF;
  return (flags & O_ACCMODE) != O_RDONLY;
}

void widen_pipe(std::FILE* stream) {
#ifdef F_SETPIPE_SZ
  constexpr int wanted = 1 << 20;
  const int fd = fileno(stream);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
  const int size = fcntl(fd, F_GETPIPE_SZ);
  if (size >= 0 && size < wanted) fcntl(fd, F_SETPIPE_SZ, wanted);
#else
  static_cast<void>(stream);
#endif
}

void read_standard_input_in_binary() {}  // every stream passes bytes through

FileExtent file_extent(std::FILE* in) {
  const int fd = fileno(in);
  struct stat file {};
  if (fd < 0 || fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return {};
  const off_t position = ftello(in);  // of the stream, not of its descriptor, which reads ahead
  if (position < 0) return {};
  return {true, static_cast<std::uint64_t>(position), static_cast<std::uint64_t>(file.st_size)};
}

void advise_large_pages(void* block, std::size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t large_page = std::uintptr_t{1} << 21;
  const auto begin = (reinterpret_cast<std::uintptr_t>(block) + large_page - 1) & ~(large_page - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(large_page - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  static_cast<void>(block);
  static_cast<void>(size);
#endif
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)
namespace {

// A large block is a mapping of its own: one page that records the mapping's length, then
// the block, which starts on a large page. malloc puts a small header before a large block,
// which leaves its first large page partly outside it, and so in small pages.
constexpr std::size_t large_page = std::size_t{1} << 21;

std::size_t small_page() {
  static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t& mapped_length(void* block) { return static_cast<std::size_t*>(block)[-1]; }

// A mapping of `length` bytes whose page after the first starts on a large page, or null. The
// slack for the alignment is given back at once; where there is no room for it, the mapping
// is taken where it falls.
char* map_aligned(std::size_t length) {
  void* p = mmap(nullptr, length + large_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                 -1, 0);
  if (p == MAP_FAILED) {
    p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  char* const slack = static_cast<char*>(p);
  const auto at = reinterpret_cast<std::uintptr_t>(slack);
  const std::size_t head =
      ((at + small_page() + large_page - 1) & ~(large_page - 1)) - small_page() - at;
  char* const start = slack + head;
  if (head > 0) munmap(slack, head);
  if (head < large_page) munmap(start + length, large_page - head);
  return start;
}

}  // namespace

void* grow_large_block(void* block, std::size_t size) {
  const std::size_t page = small_page();
  if (size > SIZE_MAX - large_page - 2 * page) return nullptr;
  const std::size_t length = (size + page - 1) / page * page + page;
  if (!block) {
    char* const start = map_aligned(length);
    if (!start) return nullptr;
    mapped_length(start + page) = length;
    return start + page;
  }
  char* const start = static_cast<char*>(block) - page;
  const std::size_t old_length = mapped_length(block);
  if (length <= old_length) return block;
  // In place, where the pages after it are free; else into a new aligned mapping, the pages
  // moved, not copied; else moved where they fit, as realloc would.
  if (mremap(start, old_length, length, 0) == MAP_FAILED) {
    char* const moved = map_aligned(length);
    void* const into =
        moved ? mremap(start, old_length, old_length, MREMAP_MAYMOVE | MREMAP_FIXED, moved)
              : mremap(start, old_length, length, MREMAP_MAYMOVE);
    if (into == MAP_FAILED) {
      if (moved) munmap(moved, length);
      return nullptr;
    }
    block = static_cast<char*>(into) + page;
  }
  mapped_length(block) = length;
  return block;
}

void free_large_block(void* block) {
  if (block) munmap(static_cast<char*>(block) - small_page(), mapped_length(block));
}
#else
void* grow_large_block(void* block, std::size_t size) { return std::realloc(block, size); }

void free_large_block(void* block) { std::free(block); }
#endif

SystemMemory system_memory() {
  SystemMemory memory;
  std::uint64_t address_space = 0;
  std::uint64_t data = 0;
  memory_in_use(address_space, memory.resident, data);
  memory.address_space_left = rlimit_left(RLIMIT_AS, address_space);
  memory.data_left = rlimit_left(RLIMIT_DATA, data);
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) {
    memory.physical = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  }
  return memory;
}

void keep_memory_as_charged() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_setstacksize(&attributes, thread_stack_size);
    pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
  }
#endif
}

namespace {
std::size_t written_window = 0;
}  // namespace

void keep_written_pages_within(std::size_t window) { written_window = window; }

void written_out(std::FILE* file) {
#ifdef __linux__
  if (written_window == 0) return;
  const int fd = fileno(file);
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0 || static_cast<std::uint64_t>(at) <= written_window) return;  // not a file, or short
  // Out to disk from here on; what lies a window back is waited for and dropped.
  const off_t back = at - static_cast<off_t>(written_window);
  sync_file_range(fd, back, 0, SYNC_FILE_RANGE_WRITE);
  sync_file_range(fd, 0, back,
                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  posix_fadvise(fd, 0, back, POSIX_FADV_DONTNEED);
#else
  static_cast<void>(file);
#endif
}

std::string temp_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

// A file with no name where the system makes one (Linux: O_TMPFILE), so that no moment
// exists in which the program, killed, leaves a file behind; elsewhere, or where the file
// system cannot, a named file unlinked at once, before anything is written to it: only a kill
// between the two calls leaves it.
static int open_unnamed(const std::string& dir) {
#ifdef O_TMPFILE
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
#endif
  std::string path = dir + "/a_sort-XXXXXX";
  const int fd_named = mkstemp(path.data());  // mode 0600, O_EXCL, a random name
  if (fd_named >= 0) unlink(path.c_str());
  return fd_named;
}

std::FILE* open_temp_file(const std::string& dir) {
  const int fd = open_unnamed(dir);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "w+b");
  if (!file) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

bool seek_stream(std::FILE* stream, std::uint64_t offset) {
  return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

void release_before(std::FILE* file, std::uint64_t offset) {
#if defined(__linux__) && defined(FALLOC_FL_PUNCH_HOLE)
  constexpr std::uint64_t page = std::uint64_t{64} << 10;  // a multiple of any block size
  const std::uint64_t whole = offset / page * page;
  // Nothing is lost where the system cannot: the pages are then freed with the file.
  if (whole > 0) {
    static_cast<void>(fallocate(fileno(file), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
                                static_cast<off_t>(whole)));
  }
#else
  static_cast<void>(file);
  static_cast<void>(offset);
#endif
}

long long read_at(std::FILE* file, std::uint64_t offset, void* into, std::size_t size) {
  for (;;) {
    const ssize_t n = pread(fileno(file), into, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

namespace {

// How many of the descriptors below `limit` are open: those Linux lists for the process,
// else those that answer, up to a number beyond which a caller rarely leaves any.
std::size_t open_descriptors_below(std::size_t limit) {
  std::size_t open = 0;
  if (DIR* listed = opendir("/proc/self/fd")) {
    const int own = dirfd(listed);
    while (const dirent* entry = readdir(listed)) {
      char* end = nullptr;
      const unsigned long fd = std::strtoul(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && fd < limit && static_cast<int>(fd) != own) ++open;
    }
    closedir(listed);
    return open;
  }
  for (int fd = 0; static_cast<std::size_t>(fd) < std::min<std::size_t>(limit, 1 << 16); ++fd) {
    if (fcntl(fd, F_GETFD) != -1) ++open;
  }
  return open;
}

}  // namespace

std::size_t open_files_allowed() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
  const auto most = static_cast<std::size_t>(limit.rlim_cur);
  const std::size_t open = open_descriptors_below(most);
  return most > open ? most - open : 0;
}

unsigned affinity_cpus() {
#ifdef __linux__
  // Room for a machine of 4096 CPUs; a larger mask fails, and the count below serves.
  constexpr std::size_t most = 4096;
  if (cpu_set_t* set = CPU_ALLOC(most)) {
    const std::size_t size = CPU_ALLOC_SIZE(most);
    const int count = sched_getaffinity(0, size, set) == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// No stream is a console: a terminal takes the bytes as they are.
bool is_console(std::FILE*) { return false; }

bool write_console(std::FILE*, std::string_view bytes, bool, bool, std::size_t& taken) {
  taken = bytes.size();
  return true;
}

Typed read_console(std::FILE*) { return {}; }

}  // namespace a_sort
