/*
 * Carries short requests between processes of one user over a Unix stream socket in a folder
 * closed to others. The server works inside Poll without waiting on a socket: it drops overdue
 * connections, accepts new ones, and passes the received bytes to a handler whose answer ends the
 * connection. The client sends its request, shuts down its sending side and reads until the server
 * closes. Both sides derive the same folder from the environment, check its owner and mode, and
 * compare the peer's user with their own. Servers that start or stop also take a lock file in that
 * folder, so that they replace or remove the socket one at a time.
 */
#include "platform/local_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ms_clock.h"

namespace qumbra {

namespace {

// The client's limit: an answer of 256 bytes passes, and one more byte makes the request fail.
constexpr size_t kMaxAnswerBytes = 256;  // answers are a word or two

// Returns false so that a caller can set the reason and fail in one statement; reason may be null.
bool Fail(std::string* reason, const std::string& words) {
  if (reason != nullptr) *reason = words;
  return false;
}

// The default argument reads errno at the call, so the words must be made before a close or an
// unlink can overwrite it, or the code saved and passed in.
std::string SystemWords(const std::string& what, int code = errno) { return what + ": " + std::strerror(code); }

// A path from the environment, without its trailing slashes; empty unless absolute.
std::string AbsoluteFromEnv(const char* variable) {
  const char* value = std::getenv(variable);
  // A relative path would depend on the current folder, and server and client could end up in
  // different places.
  if (value == nullptr || value[0] != '/') return {};
  std::string path = value;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // "/run/user/1000//" has become "/run/user/1000"; the root alone counts as not set.
  return path == "/" ? std::string() : path;
}

// kMissing leaves the reason untouched, as only the caller knows whether a missing folder is an
// error; kRefused comes with its reason.
enum class FolderState { kPrivate, kMissing, kRefused };

// Opens the folder without following a link at its name and checks that it
// is ours and closed to everyone else. A folder we have just made gets mode
// 0700 whatever the umask took away.
FolderState CheckFolder(const std::string& folder, bool justMade, std::string* reason) {
  // The checks below use this descriptor rather than the name, so they all concern one and the
  // same folder even if the name is given to another meanwhile.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT) return FolderState::kMissing;
    struct stat link {};
    // A link and a plain file can both end in ENOTDIR here, so lstat tells them apart for the
    // message.
    if (code != ELOOP && code != ENOTDIR) Fail(reason, SystemWords(folder, code));
    else if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      Fail(reason, folder + ": is a symbolic link, not a folder of ours");
    else Fail(reason, folder + ": is not a folder");
    return FolderState::kRefused;
  }
  struct stat info {};
  FolderState state = FolderState::kPrivate;
  // The owner is tested before the mode, since only the owner may change it. A folder that was
  // already there is refused rather than repaired: 0755 & 077 leaves 055, while 0700 leaves 0. The
  // wider mask 07777 for a new folder also catches a set-group-ID bit inherited from its parent.
  if (::fstat(fd, &info) != 0) {
    Fail(reason, SystemWords(folder));
    state = FolderState::kRefused;
  } else if (info.st_uid != ::geteuid()) {
    Fail(reason, folder + ": belongs to another user");
    state = FolderState::kRefused;
  } else if (justMade && (info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    Fail(reason, SystemWords(folder));
    state = FolderState::kRefused;
  } else if (!justMade && (info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    Fail(reason, folder + ": is open to other users (mode " + mode + ")");
    state = FolderState::kRefused;
  }
  ::close(fd);
  return state;
}

bool MakeAddress(const std::string& path, sockaddr_un& address, std::string* reason) {
  address = {};
  address.sun_family = AF_UNIX;
  // sun_path has 108 bytes on Linux: a path of 107 fits with its closing zero, one of 108 does
  // not.
  if (path.size() >= sizeof address.sun_path) return Fail(reason, path + ": socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

const sockaddr* AsSockaddr(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

// The kernel supplies these credentials, not the peer itself. The server asks this about its
// clients and the client about its server.
bool PeerIsUs(int fd) {
  ucred peer {};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == ::geteuid();
}

// Serialises replacing and removing the socket among our own servers, so
// two starting at once cannot both take a stale socket's place.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    const std::string path = folder + "/lock";
    // The file stays behind after use: were it removed, two servers could each lock a different
    // file of the same name. O_CLOEXEC keeps a child program from inheriting the descriptor and
    // with it the lock.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = SystemWords(path);
      return;
    }
    // Held by another of our servers only for a bind and a listen.
    while (::flock(fd_, LOCK_EX) != 0) {
      // A signal only interrupted the wait.
      if (errno == EINTR) continue;
      error_ = SystemWords(path);
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

// Only kStale allows the socket to be replaced; on kError nothing is known about its owner, so it
// is left alone.
enum class Probe { kLive, kStale, kError };

// A connect without waiting: a listener accepts or has a full queue; a
// socket whose server died refuses.
Probe ProbeSocket(const sockaddr_un& address, int& code) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    code = errno;
    return Probe::kError;
  }
  Probe result = Probe::kLive;
  if (::connect(fd, AsSockaddr(address), sizeof address) != 0) {
    code = errno;
    // ENOENT means the socket went away after the bind found it, so its name is free too. EAGAIN
    // is a full queue and keeps kLive.
    if (code == ECONNREFUSED || code == ENOENT) result = Probe::kStale;
    else if (code != EAGAIN) result = Probe::kError;
  }
  ::close(fd);
  return result;
}

using Clock = std::chrono::steady_clock;

// Waits for events on fd until the deadline; false on the timeout or an error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Worked out again on each round, so neither a signal nor the cap below stretches the
    // deadline. Less than a whole millisecond left counts as none.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{fd, events, 0};
    // The cap keeps the value within an int; 150 s are waited as 60, 60 and 30.
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 60000)));
    // An error or a hang-up also counts as ready; the caller's next send or recv then reports it.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

// Server and client meet only if both see the same environment. For name "app" and user 1000 the
// result is $XDG_RUNTIME_DIR/app, or else /tmp/app-1000, where the number keeps users of a shared
// folder apart.
std::string LocalSocketFolder(const std::string& name) {
  const std::string runtime = AbsoluteFromEnv("XDG_RUNTIME_DIR");
  struct stat info {};
  // Making an entry in a folder takes both write and search permission, the bits 0300.
  if (!runtime.empty() && ::stat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & 0300) == 0300) {
    return runtime + "/" + name;
  }
  std::string temporary = AbsoluteFromEnv("TMPDIR");
  if (temporary.empty()) temporary = "/tmp";
  return temporary + "/" + name + "-" + std::to_string(::geteuid());
}

LocalSocketServer::~LocalSocketServer() { Close(); }

// listener_ is set only on success, so after any other result Poll does nothing. kOtherRunning is
// an ordinary outcome and sets no reason.
LocalSocketServer::OpenResult LocalSocketServer::Open(const std::string& name, const LocalServerLimits& limits,
                                                      std::string* reason) {
  // Comes first, because closing an earlier listener still needs the old folder_ and path_.
  Close();
  limits_ = limits;
  // At least 1 each: Accept takes the front of a full list, which must not be empty, and Read must
  // have room for a byte.
  limits_.maxConnections = std::max<size_t>(limits_.maxConnections, 1);
  limits_.maxRequestBytes = std::max<size_t>(limits_.maxRequestBytes, 1);
  folder_ = LocalSocketFolder(name);
  path_ = folder_ + "/socket";
  sockaddr_un address;
  if (!MakeAddress(path_, address, reason)) return OpenResult::kFailed;

  bool made = ::mkdir(folder_.c_str(), 0700) == 0;
  // If the name exists already, CheckFolder decides whether what is there will do.
  if (!made && errno != EEXIST) {
    Fail(reason, SystemWords(folder_));
    return OpenResult::kFailed;
  }
  const FolderState folder = CheckFolder(folder_, made, reason);
  if (folder == FolderState::kMissing) Fail(reason, folder_ + ": vanished while it was being made");
  if (folder != FolderState::kPrivate) return OpenResult::kFailed;

  // Held until Open returns. Between bind and listen a socket refuses connections just as a dead
  // server's does, so another server probing without the lock would take this one's place.
  FolderLock lock(folder_);
  if (!lock.Held()) {
    Fail(reason, lock.Error());
    return OpenResult::kFailed;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Fail(reason, SystemWords("socket"));
    return OpenResult::kFailed;
  }
  auto failWith = [&](const std::string& words) {
    ::close(fd);
    Fail(reason, words);
    return OpenResult::kFailed;
  };
  if (::bind(fd, AsSockaddr(address), sizeof address) != 0) {
    // The name being in use says nothing about a living server, since a socket file outlasts its
    // process; hence the probe.
    if (errno != EADDRINUSE) return failWith(SystemWords(path_));
    int code = 0;
    switch (ProbeSocket(address, code)) {
      case Probe::kLive:
        ::close(fd);
        return OpenResult::kOtherRunning;
      case Probe::kError:
        return failWith(SystemWords(path_, code));
      case Probe::kStale:
        break;  // its server was killed: take its place
    }
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return failWith(SystemWords(path_));
    if (::bind(fd, AsSockaddr(address), sizeof address) != 0) return failWith(SystemWords(path_));
  }
  // Nobody can connect before listen, so the mode is right before anyone can.
  struct stat info {};
  if (::chmod(path_.c_str(), 0600) != 0 || ::lstat(path_.c_str(), &info) != 0) {
    // Put into words before the unlink, which may change errno.
    const std::string words = SystemWords(path_);
    ::unlink(path_.c_str());
    return failWith(words);
  }
  if (::listen(fd, SOMAXCONN) != 0) {
    const std::string words = SystemWords(path_);
    ::unlink(path_.c_str());
    return failWith(words);
  }
  // Device and inode identify this very socket file, so that Close can tell it from a later one at
  // the same path.
  socketDevice_ = info.st_dev;
  socketInode_ = info.st_ino;
  listener_ = fd;
  connections_.reserve(limits_.maxConnections);
  return OpenResult::kListening;
}

// Overdue connections go first, which makes room for new ones, and a new one is read in the same
// call, so a request that has already arrived is answered at once.
void LocalSocketServer::Poll(LocalRequestHandler& handler, uint32_t nowMs) {
  if (listener_ < 0) return;
  // The age counts from the accept, so a client sending byte by byte gains no extra time.
  Keep([&](Connection& c) { return MsSince(nowMs, c.acceptedMs) < static_cast<int32_t>(limits_.deadlineMs); });
  Accept(nowMs);
  // Read returns true for a connection that is finished, hence the negation.
  Keep([&](Connection& c) { return !Read(c, handler); });
}

// Closes the connections that keep turns down and moves the others up in their order: with the
// second of three dropped, the third moves to index 1 and the size becomes 2. Accept relies on
// this order to find the oldest in front.
template <typename Predicate>
void LocalSocketServer::Keep(Predicate keep) {
  size_t kept = 0;
  for (size_t i = 0; i < connections_.size(); ++i) {
    if (!keep(connections_[i])) {
      ::close(connections_[i].fd);
    } else {
      if (kept != i) connections_[kept] = std::move(connections_[i]);
      ++kept;
    }
  }
  connections_.resize(kept);
}

void LocalSocketServer::Accept(uint32_t nowMs) {
  // Bounds the work of one call; connections beyond it wait in the listener's queue for the next.
  for (size_t n = 0; n < limits_.acceptsPerPoll; ++n) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // These concern a single attempt, which still uses up one turn of the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // nothing pending, or out of descriptors until a later frame
    }
    if (!PeerIsUs(fd)) {
      ::close(fd);
      continue;
    }
    // When full, the oldest connection is closed unanswered in favour of the new one, so idle
    // clients cannot keep others out.
    if (connections_.size() >= limits_.maxConnections) {
      ::close(connections_.front().fd);
      connections_.erase(connections_.begin());
    }
    connections_.push_back({fd, nowMs, {}});
  }
}

// Returns true when the connection is to be closed: answered, ended, failed or full. Otherwise the
// bytes so far stay in received for the next Poll.
bool LocalSocketServer::Read(Connection& connection, LocalRequestHandler& handler) {
  std::string& received = connection.received;
  const size_t had = received.size();
  // With a limit of 64 and 10 bytes held, 54 more may come.
  const size_t room = limits_.maxRequestBytes - had;  // never 0: a full buffer is dropped below
  received.resize(had + room);
  const ssize_t got = ::recv(connection.fd, received.data() + had, room, MSG_DONTWAIT);
  if (got <= 0) {
    received.resize(had);
    // 0 means the client has finished sending without a whole request; the three codes only mean
    // nothing has arrived yet.
    return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }
  received.resize(had + static_cast<size_t>(got));
  answer_.clear();
  // Full without a whole request, it never will be one.
  if (!handler.Respond(received, answer_)) return received.size() >= limits_.maxRequestBytes;
  // The answer is a few bytes into an empty buffer: it fits or the client is gone.
  if (!answer_.empty()) (void)::send(connection.fd, answer_.data(), answer_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  // One request per connection; the close that follows tells the client its answer is complete.
  return true;
}

void LocalSocketServer::Close() {
  for (const Connection& connection : connections_) ::close(connection.fd);
  connections_.clear();
  if (listener_ < 0) return;
  {
    // Keeps another server from replacing the socket between the lstat and the unlink.
    FolderLock lock(folder_);
    struct stat info {};
    // If the file at the path is no longer the one Open made, it belongs to another server and
    // stays.
    if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == socketDevice_ && info.st_ino == socketInode_)
      ::unlink(path_.c_str());
  }
  ::close(listener_);
  listener_ = -1;
}

bool LocalServerListening(const std::string& name) {
  const std::string folder = LocalSocketFolder(name);
  sockaddr_un address;
  // No reason is asked for: a folder that is missing or refused simply means no.
  if (CheckFolder(folder, false, nullptr) != FolderState::kPrivate || !MakeAddress(folder + "/socket", address, nullptr))
    return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool listening = false;
  // A connection counts only if our own user is at the other end.
  if (::connect(fd, AsSockaddr(address), sizeof address) == 0) listening = PeerIsUs(fd);
  else listening = errno == EAGAIN;  // a full queue: busy, but there
  ::close(fd);
  return listening;
}

LocalRequestResult SendLocalRequest(const std::string& name, std::string_view request, uint32_t timeoutMs,
                                    std::string& answer, std::string* reason) {
  answer.clear();
  timeoutMs = std::max<uint32_t>(timeoutMs, 1);  // a zero socket timeout would mean none
  // One deadline for the whole exchange, taken before the connect, so time spent there is missing
  // later.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::string folder = LocalSocketFolder(name);
  switch (CheckFolder(folder, false, reason)) {
    case FolderState::kMissing:
      return LocalRequestResult::kNoServer;
    case FolderState::kRefused:
      return LocalRequestResult::kFailed;
    case FolderState::kPrivate:
      break;
  }
  const std::string path = folder + "/socket";
  sockaddr_un address;
  if (!MakeAddress(path, address, reason)) return LocalRequestResult::kFailed;

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Fail(reason, SystemWords("socket"));
    return LocalRequestResult::kFailed;
  }
  // Every exit from here on goes through this, which closes the descriptor; the words are ignored
  // for an answered request.
  auto finish = [&](LocalRequestResult result, const std::string& words) {
    ::close(fd);
    if (result != LocalRequestResult::kAnswered) Fail(reason, words);
    return result;
  };
  // A blocking connect waits for room in a busy server's queue, at most this long.
  timeval wait{static_cast<time_t>(timeoutMs / 1000), static_cast<suseconds_t>(timeoutMs % 1000 * 1000)};
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  // The send timeout set above also bounds a connect on a Unix socket; 1500 ms is passed as 1 s
  // and 500000 us.
  if (::connect(fd, AsSockaddr(address), sizeof address) != 0) {
    const int code = errno;
    // No socket file, or one whose server is gone: the caller can tell this from a server that
    // fails.
    if (code == ENOENT || code == ECONNREFUSED) return finish(LocalRequestResult::kNoServer, SystemWords(path, code));
    if (code == EAGAIN || code == EINPROGRESS)
      return finish(LocalRequestResult::kFailed, path + ": the server did not take the connection in time");
    return finish(LocalRequestResult::kFailed, SystemWords(path, code));
  }
  // Checked before anything is sent, so the request does not reach another user's process.
  if (!PeerIsUs(fd)) return finish(LocalRequestResult::kFailed, path + ": the server is another user's");
  // From here on WaitFor does the waiting, against the common deadline.
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
    return finish(LocalRequestResult::kFailed, SystemWords(path));

  const std::string timedOut = path + ": no answer within " + std::to_string(timeoutMs) + " ms";
  size_t sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that would end the program.
    // A partial send moves sent on and the loop sends the rest.
    const ssize_t wrote = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (wrote >= 0) {
      sent += static_cast<size_t>(wrote);
    } else if (errno == EPIPE || errno == ECONNRESET) {
      break;  // refused before it was all sent: the answer may be there
    } else if (errno == EAGAIN || errno == EINTR) {
      if (!WaitFor(fd, POLLOUT, deadline)) return finish(LocalRequestResult::kFailed, timedOut);
    } else {
      return finish(LocalRequestResult::kFailed, SystemWords(path));
    }
  }
  (void)::shutdown(fd, SHUT_WR);  // a server waiting for more sees the end at once

  char buffer[kMaxAnswerBytes];
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) {
      // Tested before appending, so answer never exceeds the limit: 200 bytes and then 57 fail,
      // 200 and 56 pass.
      if (answer.size() + static_cast<size_t>(got) > kMaxAnswerBytes)
        return finish(LocalRequestResult::kFailed, path + ": the answer is too long");
      answer.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno == ECONNRESET) {  // a reset: closed with some of our request unread
      // The server's close marks the end of the answer, so only an empty one shows that the
      // request was dropped.
      if (answer.empty()) return finish(LocalRequestResult::kFailed, path + ": the server closed without an answer");
      return finish(LocalRequestResult::kAnswered, {});
    } else if (errno == EAGAIN || errno == EINTR) {
      if (!WaitFor(fd, POLLIN, deadline)) return finish(LocalRequestResult::kFailed, timedOut);
    } else {
      return finish(LocalRequestResult::kFailed, SystemWords(path));
    }
  }
}

}  // namespace qumbra
