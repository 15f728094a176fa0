// Runs a program the way a user's shell would and collects what it printed.
#pragma once

#include <sys/types.h>

#include <string>

namespace qumbra::test {

struct CommandResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// command is a shell command line; its standard input is /dev/null.
CommandResult RunCommand(const std::string& command);

// Starts a shell command line without waiting for it: standard input from
// /dev/null, standard output and error to the named files (empty: to
// /dev/null). The shell execs the command, so the pid and its signals are
// the program's. -1 when nothing started.
pid_t StartCommand(const std::string& command, const std::string& outPath = "", const std::string& errPath = "");
// Waits for the process and returns its raw wait status.
int WaitForExit(pid_t pid);

// The whole file, or empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Wraps a path in single quotes for the shell.
std::string Quote(const std::string& path);

}  // namespace qumbra::test
