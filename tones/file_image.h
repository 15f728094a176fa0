// A whole file read into one owned buffer, which the parsers then read
// between Data() and End(). No streaming and no mapping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qumbra {

class FileImage {
 public:
  // Why the last Open failed.
  enum class Error : uint8_t {
    kNone,
    kCannotOpen,  // missing, unreadable: see ErrorText
    kNotRegular,  // a directory, FIFO, device or socket: never waited on
    kTooLarge,    // over the caller's limit
    kReadFailed,  // a short read or no memory for the buffer
  };

  // The largest file any caller may ask for: sizes are 32-bit.
  static constexpr uint64_t kNoLimit = UINT32_MAX;  // bytes

  FileImage() = default;
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;

  // Frees what is held, then reads the named file whole. A name that starts
  // with a double quote loses its first and last character (a quoted path
  // from a command line). False, with nothing held, when the file cannot be
  // opened or read in full, is not a regular file (a FIFO would block the
  // open for ever), or is larger than maxBytes.
  bool Open(const char* name, uint64_t maxBytes = kNoLimit);
  void Release();

  // Every byte of the file; none before a successful Open. An empty file
  // gives Data() == End().
  const uint8_t* Data() const { return data_.get(); }
  const uint8_t* End() const { return data_ ? data_.get() + size_ : nullptr; }
  uint32_t Size() const { return size_; }  // bytes
  // The name as opened, quotes removed.
  const std::string& FileName() const { return fileName_; }

  Error LastError() const { return error_; }
  // The reason of the last failure in a few words ("No such file or
  // directory", "not a regular file", "larger than 16777216 bytes"); empty
  // after a success.
  const std::string& ErrorText() const { return errorText_; }

 private:
  bool Fail(Error error, std::string text);

  std::string fileName_;
  std::unique_ptr<uint8_t[]> data_;
  uint32_t size_ = 0;  // bytes
  Error error_ = Error::kNone;
  std::string errorText_;
};

}  // namespace qumbra
