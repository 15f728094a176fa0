// Pieces of a test run in a child process where writing fails as on a full
// disk, so that neither the limit nor the mount ever reaches the test program.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

namespace qumbra::test {

struct ChildRun {
  int status = -1;        // the child's exit code; -1 when it did not exit
  std::string errorText;  // what it wrote to standard error
};

// The exit code of a child that could not make its disk full.
inline constexpr int kNoFullDisk = 77;

// Runs body in a forked child with its standard error collected; the child
// exits with body's result.
inline ChildRun RunInChild(const std::function<int()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 2);
    ::close(fds[1]);
    const int code = body();
    std::fflush(stderr);
    ::_exit(code);
  }
  ::close(fds[1]);
  ChildRun run;
  if (pid < 0) {
    ::close(fds[0]);
    return run;
  }
  char buffer[512];
  for (;;) {
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    run.errorText.append(buffer, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// In a child: a write that would take a file past the given size fails
// with EFBIG (the signal that would end the process is ignored). Works for
// root too.
inline bool LimitFileSize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  limit.rlim_cur = bytes;
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// In a child: a 64 KiB tmpfs on folder, in a mount namespace of the child's
// own, so that it goes with the child. False where mounting is not allowed
// (not root).
inline bool MountSmallDisk(const std::string& folder) {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("qumbra-test", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
}

// Fills the disk that holds folder to the last byte with the file "filler".
inline bool FillDisk(const std::string& folder) {
  const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  static const char kBlock[4096] = {};
  size_t size = sizeof kBlock;
  for (;;) {
    if (::write(fd, kBlock, size) >= 0) continue;
    if (errno != ENOSPC || size == 1) break;
    size = 1;  // the last bytes of a partly used block
  }
  const bool full = errno == ENOSPC;
  ::close(fd);
  return full;
}

}  // namespace qumbra::test
