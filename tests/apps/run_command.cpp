/*
 * Runs shell command lines for the tests, to their end with the output captured or in the
 * background. RunCommand sends both streams to temporary files and reads them once the shell has
 * ended, so a chatty program cannot stall on a full pipe. StartCommand returns while the program
 * runs, and its caller has to reap the pid, for which WaitForExit serves.
 */
#include "run_command.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/temp_file.h"

namespace qumbra::test {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Quote(const std::string& path) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and reopens
  // it: it's becomes 'it'\''s'.
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CommandResult RunCommand(const std::string& command) {
  TempFile out("", "stdout.txt");
  TempFile err("", "stderr.txt");
  // The redirections are appended as text, so in "cd x && prog" they apply to prog alone.
  int raw = std::system((command + " </dev/null >" + Quote(out.Path()) + " 2>" + Quote(err.Path())).c_str());
  CommandResult result;
  // The shell's wait status: exit code in bits 8-15 when bits 0-6 are 0.
  result.status = (raw != -1 && (raw & 0x7F) == 0) ? (raw >> 8) & 0xFF : -1;
  result.out = ReadFile(out.Path());
  result.err = ReadFile(err.Path());
  return result;
}

pid_t StartCommand(const std::string& command, const std::string& outPath, const std::string& errPath) {
  // Built before the fork, as allocating memory is not async-signal-safe in the child.
  const std::string line = "exec " + command;
  const pid_t pid = fork();
  // Takes out both the parent, with the child's pid, and a failed fork, with -1.
  if (pid != 0) return pid;
  // The child: only calls that are safe after fork.
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(outPath.empty() ? "/dev/null" : outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(errPath.empty() ? "/dev/null" : errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

int WaitForExit(pid_t pid) {
  int status = 0;
  // A signal handled during the wait fails it with EINTR while the child still runs, so wait
  // again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace qumbra::test
