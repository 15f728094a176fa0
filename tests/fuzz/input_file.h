// For readers that take a file name: the fuzz input written to a file in
// $TMPDIR (else /tmp) with one name for the whole process, so parallel jobs
// do not meet and a long run leaves no trail of files. A TMPDIR in memory
// (/dev/shm) spares the disk the settings target's flushed saves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "tests/fuzz/fuzz_check.h"

namespace qumbra::fuzz {

// Writes the bytes to TMPDIR/qumbra-fuzz-PID-NAME, removed when the process
// exits, and returns that path. One NAME per process.
inline const char* WriteInputFile(const uint8_t* data, size_t size, const char* name) {
  // A plain array: it must outlive the exit handler that removes the file.
  static char path[128];
  if (path[0] == '\0') {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0' || std::strlen(folder) > 64) folder = "/tmp";
    std::snprintf(path, sizeof path, "%s/qumbra-fuzz-%ld-%s", folder, static_cast<long>(getpid()), name);
    std::atexit([] { std::remove(path); });
  }
  std::FILE* file = std::fopen(path, "wb");
  Check(file != nullptr);
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;  // data may be null when empty
  Check(std::fclose(file) == 0 && written);
  return path;
}

}  // namespace qumbra::fuzz
