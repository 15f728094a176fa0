/*
 * Gathers appended bytes in a buffer and passes them to the file in large pieces, steering the
 * page cache as it goes. File offsets below written_ are in the file and the next buffered_ bytes
 * are still in memory; WriteAt uses that border to patch either side or both. A failed write sets
 * failed_, which lasts until the next Open, so Close can report it.
 */
#include "platform/streamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qumbra {

StreamedFile::~StreamedFile() { Close(); }

bool StreamedFile::Open(const std::string& path) {
  Close();
  failed_ = false;
  buffered_ = 0;
  written_ = dropped_ = 0;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  return true;
}

namespace {

// At the file's position (appends, which also work on a pipe), or at
// offset when one is given.
bool WriteAll(int fd, const char* bytes, size_t size, const uint64_t* offset = nullptr) {
  uint64_t at = offset != nullptr ? *offset : 0;
  while (size > 0) {
    const ssize_t n = offset != nullptr ? ::pwrite(fd, bytes, size, static_cast<off_t>(at)) : ::write(fd, bytes, size);
    // A signal came before any byte was written, so the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    at += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

bool StreamedFile::Flush() {
  if (buffered_ == 0) return !failed_;
  if (failed_ || !WriteAll(fd_, buffer_.get(), buffered_)) {
    failed_ = true;
    return false;
  }
  // Both are advice: a file system that takes neither still gets the bytes.
  ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(buffered_), SYNC_FILE_RANGE_WRITE);
  written_ += buffered_;
  buffered_ = 0;
  // Pages are dropped in steps: with 8 MiB written and none dropped, the first 4 MiB go, and the
  // next step comes at 12 MiB.
  if (written_ >= dropped_ + 2 * kDropBehind) {
    const uint64_t end = written_ - kDropBehind;
    ::posix_fadvise(fd_, static_cast<off_t>(dropped_), static_cast<off_t>(end - dropped_), POSIX_FADV_DONTNEED);
    dropped_ = end;
  }
  return true;
}

bool StreamedFile::Append(const void* bytes, size_t size) {
  if (fd_ < 0 || failed_) return false;
  const char* from = static_cast<const char*>(bytes);
  while (size > 0) {
    const size_t n = size < kBufferBytes - buffered_ ? size : kBufferBytes - buffered_;
    std::memcpy(buffer_.get() + buffered_, from, n);
    buffered_ += n;
    from += n;
    size -= n;
    if (buffered_ == kBufferBytes && !Flush()) return false;
  }
  return true;
}

bool StreamedFile::WriteAt(uint64_t offset, const void* bytes, size_t size) {
  if (fd_ < 0 || failed_) return false;
  // The size is compared by subtraction because offset + size could overflow.
  if (offset > written_ + buffered_ || size > written_ + buffered_ - offset) {
    failed_ = true;  // only what was appended can be overwritten
    return false;
  }
  // Into the buffer where it lies there, straight to the file below it.
  const char* from = static_cast<const char*>(bytes);
  if (offset < written_) {
    // With written_ at 1000, 30 bytes at offset 990 put 10 into the file and 20 at the buffer's
    // start.
    const size_t n = written_ - offset < size ? static_cast<size_t>(written_ - offset) : size;
    if (!WriteAll(fd_, from, n, &offset)) {
      failed_ = true;
      return false;
    }
    from += n;
    offset += n;
    size -= n;
  }
  if (size > 0) std::memcpy(buffer_.get() + (offset - written_), from, size);
  return true;
}

bool StreamedFile::Close() {
  if (fd_ < 0) return !failed_;
  Flush();
  // close can report a write error that surfaced late, so its result counts too.
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}

}  // namespace qumbra
