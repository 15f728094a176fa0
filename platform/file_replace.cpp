#include "platform/file_replace.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace qumbra {

bool ReplaceFileContents(const char* path, const void* bytes, size_t size) {
  const std::string target = path;
  const std::string temporary = target + ".tmp" + std::to_string(::getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes, 1, size, file) == size;
  ok = std::fflush(file) == 0 && ok;
  ok = ::fsync(::fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

}  // namespace qumbra
