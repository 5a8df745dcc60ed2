// io_count FILE COMMAND...: runs COMMAND and writes to FILE the bytes it and the children it
// waited for wrote and read through system calls ("WRITTEN READ", wchar and rchar of
// /proc/PID/io), read once it has ended but before it is reaped, so that its last writes are
// counted too; "0 0" where the system does not say. Exits with COMMAND's status.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: io_count FILE COMMAND...\n", stderr);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) {
      std::perror("waitid");
      return 2;
    }
  }
  unsigned long long written = 0;
  unsigned long long read = 0;
  std::ifstream io("/proc/" + std::to_string(child) + "/io");
  std::string name;
  unsigned long long value = 0;
  while (io >> name >> value) {
    if (name == "wchar:") written = value;
    if (name == "rchar:") read = value;
  }
  std::ofstream(argv[1]) << written << ' ' << read << '\n';
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
