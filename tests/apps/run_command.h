// Runs a program the way a user's shell would and collects what it printed.
#pragma once

#include <string>

namespace qumbra::test {

struct CommandResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// command is a shell command line; its standard input is /dev/null.
CommandResult RunCommand(const std::string& command);

// The whole file, or empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Wraps a path in single quotes for the shell.
std::string Quote(const std::string& path);

}  // namespace qumbra::test
