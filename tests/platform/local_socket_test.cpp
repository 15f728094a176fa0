// The local socket on real sockets in a private runtime folder per test:
// the folder and its refusals, stale and live sockets, and clients that try
// to hold the server up. A Poll that blocked would hang the test: the alarm
// set for every test ends it instead. Promptness is counted in Poll calls.
#include "platform/local_socket.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "scoped_env.h"
#include "support/raw_socket_client.h"

namespace qumbra {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "qumtest";
// Serves as both user id and group id. The tests that use it skip unless they run as root, so it
// differs from the id they run under.
constexpr uid_t kNobody = 65534;

// Answers each line with "got:" and the line; remembers what it answered.
class LineHandler final : public LocalRequestHandler {
 public:
  // False means that no whole line has arrived yet, and the connection stays open for more. Only
  // the first line counts: "short\nccc" is remembered as "short" and answered "got:short". calls
  // also counts the attempts that found no newline, so calls == 0 shows that the handler was never
  // asked at all.
  bool Respond(std::string_view received, std::string& answer) override {
    ++calls;
    const size_t end = received.find('\n');
    if (end == std::string_view::npos) return false;
    lines.emplace_back(received.substr(0, end));
    answer = "got:" + lines.back();
    return true;
  }
  int calls = 0;
  std::vector<std::string> lines;
};

using test::Fd;

Fd Connect(const std::string& path) { return test::ConnectTo(path); }

void Send(const Fd& client, std::string_view bytes) { test::SendAll(client, bytes); }

// What the server has sent so far, and whether it has closed.
struct Received {
  std::string bytes;
  bool closed = false;
};

// Never blocks: MSG_DONTWAIT makes an open connection with nothing to read fail with EAGAIN, which
// ends the loop with closed false. An end of stream (0) or any other error, such as a reset,
// counts as closed. Bytes that came before the close are still returned.
Received Drain(const Fd& client) {
  Received received;
  char buffer[512];
  for (;;) {
    const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      received.bytes.append(buffer, static_cast<size_t>(got));
      continue;
    }
    received.closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    return received;
  }
}

// Uses lstat so that a symbolic link is reported as itself and not as its target. A missing path
// gives 0, which is no file type, so S_ISSOCK on it is false.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

class LocalSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ::alarm(30);
    // mkdtemp writes the final name over the X's, so this must be a writable array. The short path
    // also matters: the socket's path below it has to fit into sun_path, which holds about a
    // hundred bytes.
    char pattern[] = "/tmp/qumsock-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    runtime_ = root_ + "/run";
    temporary_ = root_ + "/tmp";
    fs::create_directory(runtime_);
    fs::create_directory(temporary_);
    // Set explicitly so that the umask of whoever runs the tests does not decide the mode.
    fs::permissions(runtime_, fs::perms::owner_all);
    runtimeEnv_.emplace("XDG_RUNTIME_DIR", runtime_.c_str());
    tmpEnv_.emplace("TMPDIR", temporary_.c_str());
    folder_ = runtime_ + "/" + kName;
  }
  void TearDown() override {
    // The server closes first, while the folder with its socket still exists and the environment
    // still names it.
    server_.Close();
    runtimeEnv_.reset();
    tmpEnv_.reset();
    // With an error code remove_all does not throw, so a failed cleanup does not fail the test.
    std::error_code ec;
    fs::remove_all(root_, ec);
    ::alarm(0);
  }

  void OpenServer(const LocalServerLimits& limits = {}) {
    std::string reason;
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_EQ(server_.Open(kName, limits, &reason), LocalSocketServer::OpenResult::kListening) << reason;
  }

  // Polls until done or maxPolls calls; the number of calls made.
  int PollUntil(const std::function<bool()>& done, int maxPolls, uint32_t nowMs = 0) {
    // done runs before every poll and once more at the end, so a condition that already holds
    // costs 0 polls, and done may keep track of what each single poll changed. A result equal to
    // maxPolls can also mean that the condition never came true. nowMs stays the same throughout,
    // so no deadline passes while this loops.
    int polls = 0;
    while (!done() && polls < maxPolls) {
      server_.Poll(handler_, nowMs);
      ++polls;
    }
    return polls;
  }

  // A request through the client side while this thread polls.
  LocalRequestResult Exchange(std::string_view request, std::string& answer, std::string* reason = nullptr,
                              uint32_t timeoutMs = 5000) {
    // SendLocalRequest blocks until it is answered, so it needs a thread of its own while this one
    // polls. The async policy is required: a deferred task would never report ready and the loop
    // below would not end. The client thread writes answer and reason, so they may be read only
    // after get().
    auto client = std::async(std::launch::async, [&] {
      return SendLocalRequest(kName, request, timeoutMs, answer, reason);
    });
    while (client.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      server_.Poll(handler_, 0);
      std::this_thread::yield();
    }
    return client.get();
  }

  // folder_ is put together by hand in SetUp, not asked of LocalSocketFolder, so that the tests
  // can check that function against it.
  std::string root_, runtime_, temporary_, folder_;
  std::optional<test::ScopedEnv> runtimeEnv_, tmpEnv_;
  LocalSocketServer server_;
  LineHandler handler_;
};

TEST_F(LocalSocket, ListensInAPrivateFolderOfTheRuntimeDirectory) {
  EXPECT_EQ(LocalSocketFolder(kName), folder_);
  OpenServer();
  EXPECT_EQ(server_.SocketPath(), folder_ + "/socket");
  // The mask 07777 drops the file type but keeps the set-id and sticky bits, so a stray one of
  // those would fail the comparison too.
  EXPECT_EQ(ModeOf(folder_) & 07777, 0700u);
  EXPECT_TRUE(S_ISSOCK(ModeOf(server_.SocketPath())));
  EXPECT_EQ(ModeOf(server_.SocketPath()) & 07777, 0600u);
  EXPECT_TRUE(LocalServerListening(kName));
}

TEST_F(LocalSocket, AFolderMadeUnderARestrictiveUmaskIsStill0700) {
  // Under this umask a folder created with mode 0700 comes out as 0500, without the owner's write
  // bit. It can only end up 0700 if the mode is set again after creation. The umask belongs to the
  // whole process, so it is put back before anything else is checked.
  const mode_t old = ::umask(0277);
  OpenServer();
  ::umask(old);
  EXPECT_EQ(ModeOf(folder_) & 07777, 0700u);
}

TEST_F(LocalSocket, FallsBackToTheTemporaryFolderWithoutAUsableRuntimeDirectory) {
  // The fallback's name carries the effective user id, as in "qumtest-1000" for user 1000, so
  // users who share one temporary folder get different names.
  const std::string fallback = temporary_ + "/" + kName + "-" + std::to_string(::geteuid());
  const std::string file = root_ + "/file";
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  // Unset, empty, relative, missing, and a file where a folder should be. The cast gives all
  // entries the same type, without which the list's element type could not be deduced from a bare
  // nullptr.
  for (const char* runtime : {static_cast<const char*>(nullptr), "", "relative/run", "/nonexistent/run", file.c_str()}) {
    test::ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(LocalSocketFolder(kName), fallback) << (runtime ? runtime : "(unset)");
  }
  test::ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
  OpenServer();
  EXPECT_EQ(server_.SocketPath(), fallback + "/socket");
  EXPECT_EQ(ModeOf(fallback) & 07777, 0700u);
  std::string answer;
  EXPECT_EQ(Exchange("hi\n", answer), LocalRequestResult::kAnswered);
  EXPECT_EQ(answer, "got:hi");
}

TEST_F(LocalSocket, ClientAndServerExchangeOneRequest) {
  OpenServer();
  std::string answer;
  std::string reason;
  ASSERT_EQ(Exchange("play this\n", answer, &reason), LocalRequestResult::kAnswered) << reason;
  EXPECT_EQ(answer, "got:play this");
  EXPECT_EQ(handler_.lines, std::vector<std::string>{"play this"});
  EXPECT_EQ(server_.Connections(), 0u);
}

TEST_F(LocalSocket, NoServerWithoutFolderOrSocket) {
  std::string answer;
  EXPECT_EQ(SendLocalRequest(kName, "x\n", 1000, answer), LocalRequestResult::kNoServer);
  EXPECT_FALSE(LocalServerListening(kName));
  // After an orderly Close the socket file is gone, and a client gets the same kNoServer as when
  // there was never a folder, not a failure.
  OpenServer();
  server_.Close();
  EXPECT_FALSE(fs::exists(folder_ + "/socket"));
  EXPECT_EQ(SendLocalRequest(kName, "x\n", 1000, answer), LocalRequestResult::kNoServer);
  EXPECT_FALSE(LocalServerListening(kName));
}

// The kernel completes a connection as soon as it fits in the listen queue, even if it is never
// accepted. The client therefore connects and waits for its answer, and the result is kFailed
// after the timeout and not kNoServer.
TEST_F(LocalSocket, AServerThatDoesNotAnswerTimesTheClientOut) {
  OpenServer();  // and never polled
  std::string answer;
  std::string reason;
  EXPECT_EQ(SendLocalRequest(kName, "x\n", 50, answer, &reason), LocalRequestResult::kFailed);
  EXPECT_NE(reason.find("no answer within 50 ms"), std::string::npos) << reason;
}

// A folder someone else could have prepared: each is refused by the server
// and by the client, and nothing is made inside it.
struct FolderCase {
  // words must appear in the reason given by the server and in the one given by the client. plant
  // puts the bad entry at folder; elsewhere is an empty private folder that a link can point to.
  const char* name;
  bool needsRoot;
  const char* words;
  std::function<void(const std::string& folder, const std::string& elsewhere)> plant;
};

class LocalSocketFolderRefused : public LocalSocket, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(LocalSocketFolderRefused, ByServerAndClient) {
  const FolderCase& c = GetParam();
  if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  const std::string elsewhere = root_ + "/elsewhere";
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all);
  // The entry is planted before Open, which must refuse what it finds there and not repair it.
  c.plant(folder_, elsewhere);

  std::string reason;
  EXPECT_EQ(server_.Open(kName, {}, &reason), LocalSocketServer::OpenResult::kFailed);
  EXPECT_NE(reason.find(folder_), std::string::npos) << reason;
  EXPECT_NE(reason.find(c.words), std::string::npos) << reason;
  EXPECT_FALSE(server_.IsOpen());
  // Matters for the symbolic link: had the server followed it, its socket would now lie in here.
  EXPECT_TRUE(fs::is_empty(elsewhere));

  std::string answer;
  // Cleared so that the server's reason cannot satisfy the check of the client's.
  reason.clear();
  EXPECT_EQ(SendLocalRequest(kName, "x\n", 1000, answer, &reason), LocalRequestResult::kFailed);
  EXPECT_NE(reason.find(c.words), std::string::npos) << reason;
  EXPECT_FALSE(LocalServerListening(kName));
}

INSTANTIATE_TEST_SUITE_P(
    Planted, LocalSocketFolderRefused,
    ::testing::Values(
        FolderCase{"OpenToGroupAndOthers", false, "open to other users (mode 0755)",
                   [](const std::string& folder, const std::string&) {
                     fs::create_directory(folder);
                     // Set after creation because the umask would take bits away from a new
                     // folder, while the expected words name the exact mode, 0755.
                     fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
                   }},
        FolderCase{"WritableByGroup", false, "open to other users (mode 0770)",
                   [](const std::string& folder, const std::string&) {
                     fs::create_directory(folder);
                     fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all);
                   }},
        FolderCase{"SymbolicLink", false, "symbolic link",
                   [](const std::string& folder, const std::string& elsewhere) {
                     fs::create_directory_symlink(elsewhere, folder);
                   }},
        FolderCase{"RegularFile", false, "not a folder",
                   [](const std::string& folder, const std::string&) {
                     ::close(::open(folder.c_str(), O_CREAT | O_WRONLY, 0600));
                   }},
        FolderCase{"OwnedByAnotherUser", true, "belongs to another user",
                   [](const std::string& folder, const std::string&) {
                     fs::create_directory(folder);
                     // The mode is the right one, 0700, so the owner is the only thing left to
                     // refuse.
                     fs::permissions(folder, fs::perms::owner_all);
                     ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
                   }}),
    [](const ::testing::TestParamInfo<FolderCase>& row) { return std::string(row.param.name); });

TEST_F(LocalSocket, AStaleSocketOfAKilledServerIsReplaced) {
  // The folder is made the way the server wants it, so only the socket inside is stale.
  fs::create_directory(folder_);
  fs::permissions(folder_, fs::perms::owner_all);
  {
    // Bound and dropped without removing the file, as a killed server leaves it.
    Fd dead(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the last byte is never written, so the path stays terminated.
    // A longer path would be cut short without an error.
    std::strncpy(address.sun_path, (folder_ + "/socket").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(dead.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(dead.fd, 1), 0);
  }
  ASSERT_TRUE(S_ISSOCK(ModeOf(folder_ + "/socket")));
  EXPECT_FALSE(LocalServerListening(kName));
  std::string answer;
  EXPECT_EQ(SendLocalRequest(kName, "x\n", 1000, answer), LocalRequestResult::kNoServer);

  // Binding to a path that exists fails with EADDRINUSE, so the server can only listen here once
  // the dead socket's file is out of the way.
  OpenServer();
  EXPECT_EQ(Exchange("alive\n", answer), LocalRequestResult::kAnswered);
  EXPECT_EQ(answer, "got:alive");
}

TEST_F(LocalSocket, ALiveServerMeansAnotherRuns) {
  OpenServer();
  LocalSocketServer second;
  EXPECT_EQ(second.Open(kName), LocalSocketServer::OpenResult::kOtherRunning);
  EXPECT_FALSE(second.IsOpen());
  second.Close();  // removes nothing of the first's
  std::string answer;
  EXPECT_EQ(Exchange("first\n", answer), LocalRequestResult::kAnswered);
  EXPECT_EQ(answer, "got:first");

  // Once the first has closed, the same object that was turned away can open: a refused Open
  // leaves nothing behind that hinders a later one.
  server_.Close();
  EXPECT_EQ(second.Open(kName), LocalSocketServer::OpenResult::kListening);
}

TEST_F(LocalSocket, CloseLeavesASuccessorsSocketAlone) {
  OpenServer();
  // With its file removed the first server still listens, but no client can find it. The successor
  // then makes a new socket at the same path, and the first server's Close must notice that this
  // file is not the one it made.
  ASSERT_EQ(::unlink(server_.SocketPath().c_str()), 0);
  LocalSocketServer successor;
  ASSERT_EQ(successor.Open(kName), LocalSocketServer::OpenResult::kListening);
  server_.Close();
  EXPECT_TRUE(S_ISSOCK(ModeOf(successor.SocketPath())));
  EXPECT_TRUE(LocalServerListening(kName));
}

TEST_F(LocalSocket, AHalfRequestWaitsUntilItsDeadlineWithoutHoldingOthersUp) {
  LocalServerLimits limits;
  limits.deadlineMs = 2000;
  OpenServer(limits);
  const Fd slow = Connect(server_.SocketPath());
  Send(slow, "half a req");
  // This poll accepts the slow client, so its 2000 ms run from 1000. Time is only the number
  // passed in; the test itself does not wait.
  server_.Poll(handler_, 1000);
  const Fd quick = Connect(server_.SocketPath());
  Send(quick, "whole\n");
  server_.Poll(handler_, 1500);
  EXPECT_EQ(Drain(quick).bytes, "got:whole");
  EXPECT_EQ(server_.Connections(), 1u);

  // 2999 - 1000 = 1999 ms, one short of the limit, so the connection must still be open.
  server_.Poll(handler_, 2999);
  EXPECT_FALSE(Drain(slow).closed);
  server_.Poll(handler_, 3000);  // 2000 ms after it was accepted
  const Received dropped = Drain(slow);
  EXPECT_TRUE(dropped.closed);
  EXPECT_EQ(dropped.bytes, "");
  EXPECT_EQ(server_.Connections(), 0u);
  EXPECT_EQ(handler_.lines, std::vector<std::string>{"whole"});
}

TEST_F(LocalSocket, TheDeadlineHoldsAcrossTheClocksWrap) {
  OpenServer();
  const Fd slow = Connect(server_.SocketPath());
  // The clock wraps 256 ms after this value, so the next two polls pass 1743 and 1744. Only the
  // unsigned difference from the time of acceptance gives 1999 and 2000. Comparing against a
  // computed end time of 1744 would drop the client at once, as 0xFFFFFF00 is already larger.
  server_.Poll(handler_, 0xFFFFFF00u);
  server_.Poll(handler_, 0xFFFFFF00u + 1999);
  EXPECT_EQ(server_.Connections(), 1u);
  server_.Poll(handler_, 0xFFFFFF00u + 2000);
  EXPECT_EQ(server_.Connections(), 0u);
}

TEST_F(LocalSocket, AConnectionThatFillsTheByteLimitWithoutARequestIsDropped) {
  LocalServerLimits limits;
  // The newline counts towards the 64 bytes: 63 letters and a newline just fit, while 64 letters
  // leave no room for one and can never become a request.
  limits.maxRequestBytes = 64;
  OpenServer(limits);
  const Fd fits = Connect(server_.SocketPath());
  Send(fits, std::string(63, 'a') + "\n");
  const Fd followed = Connect(server_.SocketPath());  // a whole request first, then too much
  Send(followed, "short\n" + std::string(100, 'c'));
  const Fd over = Connect(server_.SocketPath());
  Send(over, std::string(65, 'b'));
  const Fd full = Connect(server_.SocketPath());
  Send(full, std::string(64, 'd'));
  const Fd creeping = Connect(server_.SocketPath());
  Send(creeping, std::string(40, 'e'));
  server_.Poll(handler_, 0);
  EXPECT_EQ(Drain(fits).bytes, "got:" + std::string(63, 'a'));
  EXPECT_EQ(Drain(followed).bytes, "got:short");
  for (const Fd* dropped : {&over, &full}) {
    const Received received = Drain(*dropped);
    EXPECT_TRUE(received.closed);
    EXPECT_EQ(received.bytes, "");
  }
  EXPECT_FALSE(Drain(creeping).closed);
  // 40 + 24 = 64 bytes without a newline: the limit applies to all that a connection has sent, not
  // to what a single poll reads.
  Send(creeping, std::string(24, 'e'));
  server_.Poll(handler_, 0);
  EXPECT_TRUE(Drain(creeping).closed);
  EXPECT_EQ(server_.Connections(), 0u);
  EXPECT_EQ(handler_.lines, (std::vector<std::string>{std::string(63, 'a'), "short"}));
}

TEST_F(LocalSocket, AClientThatConnectsAndClosesIsForgotten) {
  OpenServer();
  Connect(server_.SocketPath());  // closed again at once
  server_.Poll(handler_, 0);
  EXPECT_EQ(server_.Connections(), 0u);
  EXPECT_EQ(handler_.calls, 0);
}

TEST_F(LocalSocket, AHundredClientsAtOnceAreAnsweredAFewPerPoll) {
  LocalServerLimits limits;
  limits.acceptsPerPoll = 8;
  OpenServer(limits);
  std::vector<Fd> clients;
  // All hundred connect and send before the first poll. The connections wait in the listen queue
  // and the bytes in the socket buffers until the server accepts them.
  for (int i = 0; i < 100; ++i) {
    clients.push_back(Connect(server_.SocketPath()));
    ASSERT_GE(clients.back().fd, 0) << i;
    Send(clients.back(), "client " + std::to_string(i) + "\n");
  }
  size_t answered = 0;
  const int polls = PollUntil(
      [&] {
        // Runs before each poll, so the difference is what the poll just made has answered. Twelve
        // polls answer 96 clients and the thirteenth the last 4.
        const size_t before = answered;
        answered = handler_.lines.size();
        EXPECT_LE(answered - before, limits.acceptsPerPoll);  // bounded work per call
        return answered == clients.size();
      },
      1000);
  EXPECT_EQ(polls, 13);  // 100 / 8, rounded up
  for (size_t i = 0; i < clients.size(); ++i) EXPECT_EQ(Drain(clients[i]).bytes, "got:client " + std::to_string(i));
}

TEST_F(LocalSocket, BeyondTheConnectionCapTheOldestIsDropped) {
  LocalServerLimits limits;
  limits.maxConnections = 16;
  limits.acceptsPerPoll = 8;
  OpenServer(limits);
  std::vector<Fd> silent;
  for (int i = 0; i < 100; ++i) silent.push_back(Connect(server_.SocketPath()));
  const Fd late = Connect(server_.SocketPath());
  Send(late, "still heard\n");
  const int polls = PollUntil([&] { return !handler_.lines.empty(); }, 1000);
  EXPECT_EQ(polls, 13);  // 101 connections, 8 a call
  EXPECT_LE(server_.Connections(), limits.maxConnections);
  EXPECT_EQ(Drain(late).bytes, "got:still heard");
  // Of 101 connections the newest 16 may stay: the late one and silent clients 85 to 99. The other
  // 101 - 16 = 85, numbers 0 to 84, have been dropped in the order they came.
  for (int i = 0; i < 85; ++i) EXPECT_TRUE(Drain(silent[i]).closed) << i;
  for (int i = 85; i < 100; ++i) EXPECT_FALSE(Drain(silent[i]).closed) << i;
}

// Lets another user through the folders above ours.
void LetThrough(const std::vector<std::string>& folders) {
  // 0711 lets others pass through a folder without listing it. mkdtemp made root_ with 0700, which
  // would stop them at the first step.
  for (const std::string& folder : folders) ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
}

void BecomeNobody() {
  // Groups and group id go first, since after setuid the process may no longer change them. Runs
  // only in a forked child, so it leaves with _exit, which skips the exit handlers and buffers
  // copied from the test program. The children's exit codes from 90 up tell the parent which step
  // failed.
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(90);
}

TEST_F(LocalSocket, AnotherUsersClientIsClosedBeforeAnythingIsRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  OpenServer();
  // As a wrong mode or an access list might: the peer check still stops them.
  LetThrough({root_, runtime_});
  // Only after Open, which would refuse a folder with this mode.
  ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(server_.SocketPath().c_str(), 0666), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    // Must come before connect, because the system records the identity of a socket's peer at the
    // moment it connects.
    BecomeNobody();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, server_.SocketPath().c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(91);
    if (::send(fd, "sneak\n", 6, MSG_NOSIGNAL) != 6) ::_exit(92);
    (void)::write(ready[1], "r", 1);
    char byte;
    ::_exit(::recv(fd, &byte, 1, 0) <= 0 ? 0 : 93);  // closed (reset: its request unread), no answer
  }
  ::close(ready[1]);
  char byte;
  // Waits until the request has been sent, so that the single poll below finds both the connection
  // and its bytes. If the child fails earlier, its end of the pipe closes and read returns 0,
  // which fails here instead of hanging.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  server_.Poll(handler_, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(handler_.calls, 0);
  EXPECT_EQ(server_.Connections(), 0u);
}

TEST_F(LocalSocket, AClientRefusesAServerOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a server as another user";
  LetThrough({root_, runtime_});
  fs::create_directory(folder_);
  // Open for now, so that the child can create its socket here after giving up root.
  ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
  int ready[2];
  // ready tells the parent that the child listens; done keeps the child alive until the parent
  // closes its end. The child has to close its own copy of done's write end, or its read would
  // never see the end of the pipe.
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const std::string path = folder_ + "/socket";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    BecomeNobody();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) ::_exit(91);
    (void)::write(ready[1], "r", 1);
    char byte;
    (void)::read(done[0], &byte, 1);  // until the parent is done
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  // With the folder's owner and mode in order again, the client gets past the folder check and has
  // to refuse because of who is listening.
  ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);  // the folder is in order; the server is not ours
  std::string answer;
  std::string reason;
  EXPECT_EQ(SendLocalRequest(kName, "my file\n", 1000, answer, &reason), LocalRequestResult::kFailed);
  EXPECT_NE(reason.find("another user"), std::string::npos) << reason;
  EXPECT_FALSE(LocalServerListening(kName));
  ::close(done[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace qumbra
