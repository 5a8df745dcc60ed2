/*
 * Runs a program in a child process with its standard streams, limits and environment set up as a
 * Run asks, and gives back its exit status and what it wrote. Input goes through a temporary file,
 * or through a pipe fed by a second child. The parent closes its pipe ends, waits for the program
 * and then the writer, and only then reads the output files and removes them.
 */
#include "run_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace a_sort::testing {
namespace {

// The command is the built program, or A_SORT_COMMAND when set (words split at spaces),
// so the same cases can run the program some other way.
std::vector<std::string> command() {
  const char* env = std::getenv("A_SORT_COMMAND");
  std::istringstream words(env && *env ? env : A_SORT_PATH);
  std::vector<std::string> argv;
  for (std::string w; words >> w;) argv.push_back(w);
  return argv;
}

// The process id keeps test processes running side by side apart. Two runs within one process
// share the names, so they must not overlap.
std::string temp_path(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/a_sort_test_" + std::to_string(getpid()) +
         "_" + name;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void redirect(int fd, const char* path, int flags) {
  const int opened = open(path, flags, 0600);
  if (opened < 0) _exit(125);
  // With fd closed beforehand, open may return that very number; closing it below would undo the
  // redirection.
  if (opened == fd) return;
  if (dup2(opened, fd) < 0) _exit(125);
  close(opened);
}

}  // namespace

Result run_program(const Run& run) {
  const std::string in_path = temp_path("in");
  const std::string out_path = temp_path("out");
  const std::string err_path = temp_path("err");
  {
    // The block closes the stream, so the input is flushed to the file before a child opens it.
    std::ofstream f(in_path, std::ios::binary);
    // From a pipe the input is written into it, not into the file.
    for (std::size_t n = run.in == In::pipe ? 1 : run.input_times; n > 0; --n) {
      f.write(run.input.data(), static_cast<std::streamsize>(run.input.size()));
    }
    if (!f) throw std::runtime_error("cannot write " + in_path);
  }
  int in_pipe[2] = {-1, -1};
  pid_t writer = -1;
  if (run.in == In::pipe) {
    // A process of its own feeds the pipe, so a large input cannot fill it and stall.
    if (pipe(in_pipe) != 0) throw std::runtime_error("pipe");
    writer = fork();
    if (writer < 0) throw std::runtime_error("fork");
    if (writer == 0) {
      close(in_pipe[0]);
      // When the program quits without reading everything, the next write ends this process
      // instead of stalling it.
      signal(SIGPIPE, SIG_DFL);
      for (std::size_t times = 0; times < run.input_times; ++times) {
        const char* p = run.input.data();
        std::size_t left = run.input.size();
        while (left > 0) {
          const ssize_t n = write(in_pipe[1], p, left);
          if (n <= 0) _exit(1);
          p += n;
          left -= static_cast<std::size_t>(n);
        }
      }
      _exit(0);
    }
    // A write end left open here, or inherited by the program, would keep the program from ever
    // seeing the end of its input.
    close(in_pipe[1]);
  }
  int pipe_fds[2] = {-1, -1};
  if (run.out == Out::broken_pipe) {
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    close(pipe_fds[0]);  // the reader is gone before the program writes
  }
  std::vector<std::string> args = run.program.empty() ? command() : std::vector{run.program};
  args.insert(args.end(), run.args.begin(), run.args.end());
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Both settings survive execvp, so the program starts with the one chosen here.
    signal(SIGPIPE, run.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    // putenv keeps the pointer it is given, hence a copy that is never freed.
    for (const std::string& setting : run.env) putenv(strdup(setting.c_str()));
    const auto limit = [](int resource, std::size_t bytes) {
      const rlimit value = {bytes, bytes};
      // A value of 0 leaves the inherited limit alone.
      if (bytes != 0 && setrlimit(resource, &value) != 0) _exit(125);
    };
    limit(RLIMIT_AS, run.address_space);
    limit(RLIMIT_FSIZE, run.file_size);
    limit(RLIMIT_NOFILE, run.open_files);
    // Joining before execvp puts the program in the group from its first instruction; the flush
    // makes a refused write show in the test.
    if (!run.control_group.empty()) {
      std::ofstream procs(run.control_group + "/cgroup.procs");
      if (!(procs << getpid() << std::flush)) _exit(125);
    }
    switch (run.in) {
      case In::file:
        redirect(0, in_path.c_str(), O_RDONLY);
        break;
      case In::pipe:
        dup2(in_pipe[0], 0);
        close(in_pipe[0]);
        break;
      case In::directory:
        redirect(0, "/", O_RDONLY | O_DIRECTORY);
        break;
      case In::closed:
        close(0);
        break;
    }
    switch (run.out) {
      case Out::file:
        redirect(1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        break;
      case Out::full:
        redirect(1, "/dev/full", O_WRONLY);
        break;
      case Out::closed:
        close(1);
        break;
      case Out::broken_pipe:
        dup2(pipe_fds[1], 1);
        close(pipe_fds[1]);
        break;
      // Without O_TRUNC the input is still there to read, while output overwrites it from the
      // start through an offset of its own.
      case Out::onto_input:
        redirect(1, in_path.c_str(), O_RDWR);
        break;
    }
    for (std::size_t n = 0; n < run.inherited_files; ++n) {
      if (open("/dev/null", O_RDONLY) < 0) _exit(125);
    }
    if (run.err_closed) {
      close(2);
    } else {
      redirect(2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    }
    // _exit skips the exit handlers and buffered output copied from the test process.
    if (run.instead) _exit(run.instead());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails.
    _exit(127);
  }
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  // While the parent held this read end, a writer with a full pipe would block even after the
  // program had gone, and the wait for it below would hang.
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  int wstatus = 0;
  bool reaped = false;
  if (run.meanwhile) {
    run.meanwhile(in_path, [&] {
      // Once the child is reaped a second waitpid for it would fail, so the flag guards both this
      // call and the one below.
      if (!reaped && waitpid(pid, &wstatus, WNOHANG) == pid) reaped = true;
      return !reaped;
    });
  }
  if (!reaped && waitpid(pid, &wstatus, 0) != pid) throw std::runtime_error("waitpid");
  if (writer > 0) waitpid(writer, nullptr, 0);
  Result result;
  // Death by a signal reads as in a shell: SIGPIPE, 13, gives 141.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (run.out == Out::file && run.read_out) {
    std::ifstream out(out_path, std::ios::binary);
    run.read_out(out);
  } else if (run.out == Out::file) {
    result.out = slurp(out_path);
  }
  if (run.out == Out::onto_input) result.out = slurp(in_path);
  result.err = slurp(err_path);
  for (const std::string& p : {in_path, out_path, err_path}) unlink(p.c_str());
  return result;
}

}  // namespace a_sort::testing
