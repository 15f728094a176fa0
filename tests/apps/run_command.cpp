#include "run_command.h"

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
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CommandResult RunCommand(const std::string& command) {
  TempFile out("", "stdout.txt");
  TempFile err("", "stderr.txt");
  int raw = std::system((command + " </dev/null >" + Quote(out.Path()) + " 2>" + Quote(err.Path())).c_str());
  CommandResult result;
  // The shell's wait status: exit code in bits 8-15 when bits 0-6 are 0.
  result.status = (raw != -1 && (raw & 0x7F) == 0) ? (raw >> 8) & 0xFF : -1;
  result.out = ReadFile(out.Path());
  result.err = ReadFile(err.Path());
  return result;
}

}  // namespace qumbra::test
