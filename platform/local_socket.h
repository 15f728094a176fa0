// One program instance per user, reachable by the user's other processes:
// a Unix domain socket in a folder only the user can enter. The server side
// never blocks, so the frame loop can poll it once per frame; the client side
// sends one request and waits a bounded time for the answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qumbra {

// The folder that holds the socket named name: $XDG_RUNTIME_DIR/name when
// XDG_RUNTIME_DIR is an absolute path to a folder of ours, else
// ${TMPDIR:-/tmp}/name-UID. Only the path: nothing is created or checked.
std::string LocalSocketFolder(const std::string& name);

// What a server puts up with from one connection.
struct LocalServerLimits {
  size_t maxRequestBytes = 4096;  // a connection that fills this without a whole request is dropped
  uint32_t deadlineMs = 2000;     // one still without a whole request then is dropped
  size_t maxConnections = 16;     // beyond this the oldest connection is dropped
  size_t acceptsPerPoll = 8;      // bounds one Poll's work however many clients wait
};

// Judges the bytes a connection has sent so far.
class LocalRequestHandler {
 public:
  virtual ~LocalRequestHandler() = default;
  // False to wait for more bytes. True once they hold a whole request, or
  // can never become one: answer is then sent and the connection closed.
  virtual bool Respond(std::string_view received, std::string& answer) = 0;
};

class LocalSocketServer {
 public:
  enum class OpenResult { kListening, kOtherRunning, kFailed };

  LocalSocketServer() = default;
  ~LocalSocketServer();
  LocalSocketServer(const LocalSocketServer&) = delete;
  LocalSocketServer& operator=(const LocalSocketServer&) = delete;

  // Creates the folder (0700) when missing and listens on its "socket"
  // (0600). A folder that is a symbolic link, belongs to another user or is
  // open to group or others is refused. A socket left by a killed server is
  // replaced; a live one means another server runs. kFailed says why in
  // *reason, when given.
  OpenResult Open(const std::string& name, const LocalServerLimits& limits = {}, std::string* reason = nullptr);

  // Once per frame: drops connections past their deadline, accepts what is
  // pending (closing at once any whose peer is another user), reads what
  // each connection has sent and answers whole requests. Never blocks.
  void Poll(LocalRequestHandler& handler, uint32_t nowMs);

  // Closes every connection and removes the socket, if it is still ours.
  void Close();

  bool IsOpen() const { return listener_ >= 0; }
  size_t Connections() const { return connections_.size(); }
  const std::string& SocketPath() const { return path_; }

 private:
  struct Connection {
    int fd;
    uint32_t acceptedMs;
    std::string received;
  };

  // Closes and removes, in order, the connections keep says no to.
  template <typename Predicate>
  void Keep(Predicate keep);
  void Accept(uint32_t nowMs);
  // True when the connection is finished with and must be closed.
  bool Read(Connection& connection, LocalRequestHandler& handler);

  LocalServerLimits limits_;
  std::string folder_;
  std::string path_;
  int listener_ = -1;
  uint64_t socketDevice_ = 0;  // the socket file we bound, so Close removes no other
  uint64_t socketInode_ = 0;
  std::vector<Connection> connections_;  // oldest first
  std::string answer_;
};

// Whether a server of ours listens on the socket named name.
bool LocalServerListening(const std::string& name);

enum class LocalRequestResult { kAnswered, kNoServer, kFailed };

// Connects to the socket named name, sends request and reads the answer
// until the server closes, all within timeoutMs. kNoServer when nothing
// listens there; kFailed, with *reason when given, for a refused folder, a
// server of another user, an error or the timeout.
LocalRequestResult SendLocalRequest(const std::string& name, std::string_view request, uint32_t timeoutMs,
                                    std::string& answer, std::string* reason = nullptr);

}  // namespace qumbra
