// A file written front to back in large pieces, whose written part is sent
// to the disk as it grows and then leaves the page cache (write-behind): a
// long render's output takes a few megabytes of memory instead of its size,
// and each new page of it reuses one it gave back. Fresh page-cache pages
// can cost far more than the write itself: on a virtual machine whose host
// took freed memory back, a new 550 MB file took 2.4 s of system time in
// plain writes and 0.3 s this way (0.16 s and 0.18 s when the memory was
// still warm from an earlier run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qumbra {

class StreamedFile {
 public:
  StreamedFile() = default;
  ~StreamedFile();  // Close
  StreamedFile(const StreamedFile&) = delete;
  StreamedFile& operator=(const StreamedFile&) = delete;

  // Creates the file, or empties an existing one, for writing (mode 0666
  // less the umask, as fopen makes it). False when it cannot.
  bool Open(const std::string& path);
  // Adds bytes at the end. False after any failed write.
  bool Append(const void* bytes, size_t size);
  // Overwrites bytes already appended, from offset on (a header filled in
  // at the end).
  bool WriteAt(uint64_t offset, const void* bytes, size_t size);
  // Writes what is left and closes; false when any step failed since Open.
  bool Close();

 private:
  bool Flush();

  // Bytes gathered before a write: few system calls, each dear in a virtual
  // machine.
  static constexpr size_t kBufferBytes = size_t{1} << 20;
  // How far behind the end the written part leaves the cache: by then its
  // write to the disk, started when it was written, has had time to end (a
  // page still being written stays).
  static constexpr uint64_t kDropBehind = uint64_t{4} << 20;

  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  size_t buffered_ = 0;
  uint64_t written_ = 0;  // bytes handed to the file system
  uint64_t dropped_ = 0;  // the cache's pages below this were let go
  bool failed_ = false;
};

}  // namespace qumbra
