#include "platform/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/cleanup_on_signal.h"

namespace qumbra {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // the kernel's own limit on links followed in one lookup
constexpr int kNameAttempts = 100;

std::string RandomLetters(std::random_device& random) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  for (int i = 0; i < 6; ++i) text += kLetters[random() % (sizeof kLetters - 1)];
  return text;
}

// A link to a descriptor the program has open (/dev/stdout, /dev/fd/1):
// written where it stands, as "-" is, and never renamed over, which would
// replace the file the shell opened, appending or not.
bool IsOpenDescriptor(const fs::path& link) {
  std::error_code ec;
  const fs::path folder = fs::canonical(fs::absolute(link, ec).parent_path(), ec);
  return !ec && folder.string().rfind("/proc/", 0) == 0;
}

bool WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Fail(std::string text) {
  error_ = std::move(text);
  return false;
}

bool OutputFile::Resolve(const std::string& name) {
  Abandon();
  error_.clear();
  keepMode_ = false;
  append_ = false;
  inPlace_ = true;
  target_ = name;
  if (name == kStandardOutput) return true;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(std::strerror(EISDIR));
    // Opened by the name as given: /dev/stdout on a pipe is a link that
    // only the open itself can follow.
    if (!S_ISREG(st.st_mode)) return true;
    keepMode_ = true;
    mode_ = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return Fail(std::strerror(errno));
  }
  // A file to replace, or a new one: the links are followed here, so that
  // the temporary lies beside that file and the rename replaces it, not
  // the link. A dangling link gets its target created.
  fs::path path = name;
  for (int links = 0;; ++links) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
    if (IsOpenDescriptor(path)) {
      keepMode_ = false;
      append_ = true;  // the end of what the shell opened, as "-" writes
      return true;
    }
    if (links == kMaxLinks) return Fail(std::strerror(ELOOP));
    std::error_code ec;
    const fs::path next = fs::read_symlink(path, ec);
    if (ec) return Fail(ec.message());
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  inPlace_ = false;
  target_ = path.string();
  return true;
}

bool OutputFile::IsSameFileAs(const std::string& other) const {
  struct stat output {}, file {};
  if (::stat(other.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return false;
  const int got = target_ == kStandardOutput ? ::fstat(STDOUT_FILENO, &output) : ::stat(target_.c_str(), &output);
  return got == 0 && output.st_dev == file.st_dev && output.st_ino == file.st_ino;
}

bool OutputFile::Begin(const std::string& prefix, const std::string& suffix) {
  Abandon();
  if (inPlace_) {
    if (target_ == kStandardOutput) {
      stream_ = STDOUT_FILENO;
    } else {
      stream_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (append_ ? O_APPEND : 0));
      if (stream_ < 0) return Fail(std::strerror(errno));
    }
  }
  fs::path folder;
  std::error_code ec;
  if (inPlace_) {
    folder = fs::temp_directory_path(ec);
    if (ec) folder = "/tmp";
  } else {
    folder = fs::path(target_).parent_path();
    if (folder.empty()) folder = ".";
  }
  std::random_device random;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = (folder / (prefix + RandomLetters(random) + suffix)).string();
    // Registered before it exists: a signal just after the create still
    // removes it.
    if (!RemoveOnSignal(name.c_str())) {
      Abandon();
      return Fail(std::strerror(ENAMETOOLONG));
    }
    // Private while it is a temporary in a shared folder; a new output gets
    // the permissions of any new file.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, inPlace_ ? 0600 : 0666);
    if (fd < 0) {
      const int error = errno;
      ForgetRemoveOnSignal();
      if (error == EEXIST) continue;
      Abandon();
      return Fail(std::strerror(error));
    }
    ::close(fd);
    temporary_ = name;
    return true;
  }
  Abandon();
  return Fail(std::strerror(EEXIST));
}

bool OutputFile::CopyIntoStream() {
  const int in = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(std::strerror(errno));
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) ok = Fail(std::strerror(errno));
      break;
    }
    if (!WriteAll(stream_, buffer, static_cast<size_t>(n))) {
      ok = Fail(std::strerror(errno));
      break;
    }
  }
  ::close(in);
  return ok;
}

bool OutputFile::Commit() {
  if (temporary_.empty()) return Fail("nothing to write");
  bool ok;
  if (inPlace_) {
    ok = CopyIntoStream();
    if (stream_ != STDOUT_FILENO) {
      if (::close(stream_) != 0 && ok) ok = Fail(std::strerror(errno));
      stream_ = -1;
    }
  } else {
    // Only now: a read-only file is replaced as it was, but written first.
    if (keepMode_) ::chmod(temporary_.c_str(), static_cast<mode_t>(mode_));
    ok = ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) {
      Fail(std::strerror(errno));
    } else {
      ForgetRemoveOnSignal();  // after the rename: a signal before it still removes the temporary
      temporary_.clear();
    }
  }
  Abandon();
  return ok;
}

void OutputFile::Abandon() {
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    ForgetRemoveOnSignal();
    temporary_.clear();
  }
  if (stream_ >= 0 && stream_ != STDOUT_FILENO) ::close(stream_);
  stream_ = -1;
}

}  // namespace qumbra
