#include "tones/file_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace qumbra {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The size of an open file from its end position, or -1.
long long SizeOf(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return size;
}

}  // namespace

bool FileImage::Fail(Error error, std::string text) {
  Release();
  error_ = error;
  errorText_ = std::move(text);
  return false;
}

bool FileImage::Open(const char* name, uint64_t maxBytes) {
  Release();
  error_ = Error::kNone;
  errorText_.clear();
  fileName_.clear();
  if (!name) return Fail(Error::kCannotOpen, "no name");
  const size_t length = std::strlen(name);
  if (length > 0 && name[0] == '"') {
    // Drop the opening and the closing quote; a lone quote leaves nothing.
    fileName_.assign(name + 1, length >= 2 ? length - 2 : 0);
  } else {
    fileName_.assign(name, length);
  }

  // Looked at before the open: opening a FIFO for reading waits for a
  // writer, for ever if none comes. Links are followed.
  std::error_code ec;
  const auto status = std::filesystem::status(fileName_, ec);
  if (ec) return Fail(Error::kCannotOpen, ec.message());
  if (!std::filesystem::is_regular_file(status)) return Fail(Error::kNotRegular, "not a regular file");

  errno = 0;
  FileHandle file(std::fopen(fileName_.c_str(), "rb"));
  if (!file) return Fail(Error::kCannotOpen, errno ? std::strerror(errno) : "cannot open");
  const long long size = SizeOf(file.get());
  if (size < 0) return Fail(Error::kReadFailed, "cannot read");
  const uint64_t limit = maxBytes < kNoLimit ? maxBytes : kNoLimit;
  if (static_cast<uint64_t>(size) > limit)
    return Fail(Error::kTooLarge, "larger than " + std::to_string(limit) + " bytes");

  const size_t bytes = static_cast<size_t>(size);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]);
  if (!buffer) return Fail(Error::kReadFailed, "not enough memory");
  // A short read (the file shrank meanwhile) is a failure rather than a
  // buffer with undefined bytes.
  if (bytes > 0 && std::fread(buffer.get(), 1, bytes, file.get()) != bytes) return Fail(Error::kReadFailed, "cannot read");

  data_ = std::move(buffer);
  size_ = static_cast<uint32_t>(bytes);
  return true;
}

void FileImage::Release() {
  data_.reset();
  size_ = 0;
}

}  // namespace qumbra
