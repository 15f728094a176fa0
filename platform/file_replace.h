// Writing a file so that a failure never leaves it half-written.
#pragma once

#include <cstddef>
#include <string>

namespace qumbra {

// Writes the bytes to a new temporary file beside path, flushes it to disk
// and renames it over path, so that path holds either the old bytes or the
// new ones, whatever happens. A symbolic link at path is followed: the file
// it names is replaced and the link stays. The replaced file's permission
// bits carry over.
//
// With a backup suffix (".bak"), a replaced file is kept as its own name
// plus the suffix, in its folder, replacing an older backup of that name:
// the old file itself becomes the backup (a hard link, a rename where the
// file system has no links), so its bytes are never copied and a full disk
// cannot cost them.
//
// False on any failure, with path untouched and no temporary left; then
// *reason, when given, holds the system's words for what failed.
bool ReplaceFileContents(const char* path, const void* bytes, size_t size, std::string* reason = nullptr,
                         const char* backupSuffix = nullptr);

}  // namespace qumbra
