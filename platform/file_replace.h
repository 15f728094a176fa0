// Writing a file so that a failure never leaves it half-written.
#pragma once

#include <cstddef>

namespace qumbra {

// Writes the bytes to a temporary file beside path, flushes it to disk and
// renames it over path. False, with path untouched and no temporary left,
// on any failure.
bool ReplaceFileContents(const char* path, const void* bytes, size_t size);

}  // namespace qumbra
