/*
 * Cuts the kernel's path of the running executable at its last slash and changes into what
 * remains.
 */
#include "platform/program_directory.h"

#include <unistd.h>

#include <climits>
#include <string>

namespace qumbra {

std::string ProgramDirectory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the count n alone bounds the string.
  std::string folder(path, static_cast<size_t>(n));
  size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return {};
  folder.resize(slash == 0 ? 1 : slash);  // a program in / keeps the root
  return folder;
}

bool SetDirectoryToProgram() {
  const std::string folder = ProgramDirectory();
  return !folder.empty() && chdir(folder.c_str()) == 0;
}

}  // namespace qumbra
