#include "tones/file_image.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace qumbra {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The size of an open file from its end position, or -1. Directories and
// other unseekable files fail here or at the read that follows.
long long SizeOf(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return size;
}

}  // namespace

bool FileImage::Open(const char* name) {
  Release();
  fileName_.clear();
  if (!name) return false;
  const size_t length = std::strlen(name);
  if (length > 0 && name[0] == '"') {
    // Drop the opening and the closing quote; a lone quote leaves nothing.
    fileName_.assign(name + 1, length >= 2 ? length - 2 : 0);
  } else {
    fileName_.assign(name, length);
  }

  FileHandle file(std::fopen(fileName_.c_str(), "rb"));
  if (!file) return false;
  const long long size = SizeOf(file.get());
  if (size < 0 || size > static_cast<long long>(UINT32_MAX)) return false;

  const size_t bytes = static_cast<size_t>(size);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]);
  if (!buffer) return false;
  // A short read (the file shrank, or it is a directory) is a failure rather
  // than a buffer with undefined bytes.
  if (bytes > 0 && std::fread(buffer.get(), 1, bytes, file.get()) != bytes) return false;
  // A directory may report any size, 0 included; only reading it fails.
  if (bytes == 0 && std::fgetc(file.get()) == EOF && std::ferror(file.get())) return false;

  data_ = std::move(buffer);
  size_ = static_cast<uint32_t>(bytes);
  return true;
}

void FileImage::Release() {
  data_.reset();
  size_ = 0;
}

}  // namespace qumbra
