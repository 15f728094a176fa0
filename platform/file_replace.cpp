#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace qumbra {

namespace {

constexpr int kMaxLinkHops = 40;  // the kernel's own limit before ELOOP
constexpr int kNameAttempts = 100;

// Fails with the words for errno (or for the given code) in *reason.
bool Fail(std::string* reason, int code = 0) {
  if (reason != nullptr) *reason = std::strerror(code != 0 ? code : errno);
  return false;
}

// The folder part of path, with its final slash; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links from path to the file they name, which need not
// exist yet. False, with errno set, when a link cannot be read or the chain
// does not end.
bool FollowLinks(std::string& path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISLNK(info.st_mode)) return true;
    std::string link(info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 256, '\0');
    for (;;) {
      const ssize_t got = ::readlink(path.c_str(), link.data(), link.size());
      if (got < 0) return false;
      if (static_cast<size_t>(got) < link.size()) {
        link.resize(static_cast<size_t>(got));
        break;
      }
      link.resize(link.size() * 2);  // the link grew since lstat
    }
    path = link.starts_with('/') ? link : FolderOf(path) + link;
  }
  errno = ELOOP;
  return false;
}

// Fresh names in one folder: a fixed 12 bytes, well inside the 255-byte
// name limit however long the name of the file they stand in for.
class TemporaryNames {
 public:
  explicit TemporaryNames(std::string folder) : folder_(std::move(folder)), random_(std::random_device{}()) {}

  std::string Next() {
    static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = folder_ + ".qumbra-";
    for (int i = 0; i < 4; ++i) name += kLetters[random_() % (sizeof kLetters - 1)];
    return name;
  }

 private:
  std::string folder_;
  std::mt19937 random_;
};

bool WriteAll(int fd, const void* bytes, size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t wrote = ::write(fd, next, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    next += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

// Makes the rename itself durable; the file is already replaced, so a
// failure here changes nothing the caller could act on.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// A file system without hard links answers one of these.
bool LinksRefused(int code) { return code == EPERM || code == EOPNOTSUPP || code == ENOSYS || code == EMLINK; }

// Writes the bytes to a fresh file in the folder and flushes them to disk;
// its name in temporary. 0, or errno with nothing left behind.
int WriteTemporary(TemporaryNames& names, const struct stat* old, const void* bytes, size_t size,
                   std::string& temporary) {
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    temporary = names.Next();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return errno;
  if (old != nullptr) (void)::fchmod(fd, old->st_mode & 07777);  // best effort: some file systems keep no modes
  int code = WriteAll(fd, bytes, size) && ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0) ::unlink(temporary.c_str());
  return code;
}

// Gives the target a second name, then moves that over any older backup in
// one step, so that one backup or the other is always there. 0, or errno
// with nothing changed.
int LinkBackup(TemporaryNames& names, const std::string& target, const std::string& backup) {
  std::string link;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    link = names.Next();
    if (::link(target.c_str(), link.c_str()) == 0) {
      if (::rename(link.c_str(), backup.c_str()) == 0) return 0;
      const int code = errno;
      ::unlink(link.c_str());
      return code;
    }
    if (errno != EEXIST) break;
  }
  return errno;
}

}  // namespace

bool ReplaceFileContents(const char* path, const void* bytes, size_t size, std::string* reason,
                         const char* backupSuffix) {
  std::string target = path;
  if (!FollowLinks(target)) return Fail(reason);
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    if (S_ISDIR(old.st_mode)) return Fail(reason, EISDIR);
    if (reason != nullptr) *reason = "not a regular file";
    return false;
  }

  const std::string folder = FolderOf(target);
  TemporaryNames names(folder);
  std::string temporary;
  int code = WriteTemporary(names, exists ? &old : nullptr, bytes, size, temporary);
  if (code != 0) return Fail(reason, code);

  // Where links are refused the old file is renamed to the backup, and
  // renamed back should the last step fail.
  const std::string backup = exists && backupSuffix != nullptr ? target + backupSuffix : std::string();
  bool backupByRename = false;
  if (!backup.empty()) {
    code = LinkBackup(names, target, backup);
    if (LinksRefused(code)) {
      backupByRename = true;
      code = ::rename(target.c_str(), backup.c_str()) == 0 ? 0 : errno;
    }
  }
  if (code == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
    code = errno;
    if (backupByRename) (void)::rename(backup.c_str(), target.c_str());
  }
  if (code != 0) {
    ::unlink(temporary.c_str());
    return Fail(reason, code);
  }
  SyncFolder(folder);
  return true;
}

}  // namespace qumbra
