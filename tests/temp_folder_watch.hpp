// Watches a folder while a program runs: how many files were made in it (Linux inotify).
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <stdexcept>
#include <string>

namespace a_sort::testing {

class FolderWatch {
 public:
  explicit FolderWatch(const std::string& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), IN_CREATE) < 0) {
      if (fd_ >= 0) close(fd_);
      throw std::runtime_error("cannot watch " + dir);
    }
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch() { close(fd_); }

  // The files made in the folder since the watch began.
  std::size_t created() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return created_;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_CREATE) ++created_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
  std::size_t created_ = 0;
};

}  // namespace a_sort::testing
