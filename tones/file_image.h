// A whole file read into one owned buffer, which the parsers then read
// between Data() and End(). No streaming and no mapping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qumbra {

class FileImage {
 public:
  FileImage() = default;
  FileImage(const FileImage&) = delete;
  FileImage& operator=(const FileImage&) = delete;

  // Frees what is held, then reads the named file whole. A name that starts
  // with a double quote loses its first and last character (a quoted path
  // from a command line). False, with nothing held, when the file cannot be
  // opened or read in full or is 4 GiB or larger.
  bool Open(const char* name);
  void Release();

  // Every byte of the file; none before a successful Open. An empty file
  // gives Data() == End().
  const uint8_t* Data() const { return data_.get(); }
  const uint8_t* End() const { return data_ ? data_.get() + size_ : nullptr; }
  uint32_t Size() const { return size_; }  // bytes
  // The name as opened, quotes removed.
  const std::string& FileName() const { return fileName_; }

 private:
  std::string fileName_;
  std::unique_ptr<uint8_t[]> data_;
  uint32_t size_ = 0;  // bytes
};

}  // namespace qumbra
