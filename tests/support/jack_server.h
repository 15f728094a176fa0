// A JACK server on its dummy driver for one test process, under a name of
// its own. JACK fails when two clients of the same name open at the same
// moment, even on different servers: the processes that run one take turns
// through a lock file. This process and its children reach the server
// through the environment Start sets and Stop restores.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <vector>

extern char** environ;

namespace qumbra::test {

inline bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Output to /dev/null unless outFile names a file.
inline pid_t Spawn(std::vector<std::string> args, const std::string& outFile = "") {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const char* out = outFile.empty() ? "/dev/null" : outFile.c_str();
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The exit status, or -1 when the process did not exit normally.
inline int WaitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class JackServer {
 public:
  JackServer() = default;
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;
  ~JackServer() { Stop(); }

  static bool Installed() { return OnPath("jackd") && OnPath("jack_wait"); }

  // Starts the server and waits (generously) until it takes clients.
  bool Start(const std::string& tag) {
    std::string lockPath = (std::filesystem::temp_directory_path() / "qumbra-jack-tests.lock").string();
    lock_ = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lock_ >= 0)
      while (flock(lock_, LOCK_EX) != 0 && errno == EINTR) {
      }
    name_ = "qumbra-" + tag + "-" + std::to_string(getpid());
    Remember("JACK_DEFAULT_SERVER", name_);
    Remember("JACK_NO_START_SERVER", "1");
    server_ = Spawn({"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", "44100", "-p", "256"});
    if (server_ <= 0) return false;
    pid_t wait = Spawn({"jack_wait", "-n", "wait-" + std::to_string(getpid()), "-w", "-t", "20"});
    return wait > 0 && WaitExit(wait) == 0;
  }

  void Stop() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      WaitExit(server_);
      server_ = -1;
    }
    if (lock_ >= 0) close(lock_);  // the next process's turn
    lock_ = -1;
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    saved_.clear();
  }

  const std::string& Name() const { return name_; }

 private:
  void Remember(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  int lock_ = -1;
  pid_t server_ = -1;
  std::string name_;
};

}  // namespace qumbra::test
