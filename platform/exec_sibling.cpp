/*
 * Replaces the process with a named program from this executable's own folder, and returns only to
 * report failure.
 */
#include "platform/exec_sibling.h"

#include <errno.h>  // program_invocation_short_name
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/program_directory.h"

namespace qumbra {

int ExecSibling(const char* name, char* const argv[]) {
  const std::string folder = ProgramDirectory();
  const std::string path = (folder == "/" ? folder : folder + "/") + name;
  if (!folder.empty()) execv(path.c_str(), argv);
  // Taken before fprintf can change errno; an unknown folder skips execv and counts as missing,
  // giving 127.
  const int error = folder.empty() ? ENOENT : errno;
  std::fprintf(stderr, "%s: cannot start %s: %s\n", program_invocation_short_name,
               folder.empty() ? name : path.c_str(), std::strerror(error));
  return error == ENOENT ? 127 : 126;
}

}  // namespace qumbra
