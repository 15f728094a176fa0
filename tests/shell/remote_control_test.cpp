// The player's remote control end to end: requests over a real socket in a
// private runtime folder per test, carried out on a target that records
// what it is told, and the qumplay --remote and hand-over clients with
// their exit codes. A Poll that blocked would hang the test: the alarm set
// for every test ends it instead.
#include "shell/remote_control.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../platform/scoped_env.h"
#include "platform/local_socket.h"
#include "shell/remote_client.h"
#include "support/raw_socket_client.h"

namespace qumbra {
namespace {

namespace fs = std::filesystem;

using Calls = std::vector<std::string>;

// "stop", "play:PATH", "handover:LINE", in the order told.
class Recording final : public RemoteTarget {
 public:
  void Stop() override { calls.push_back("stop"); }
  void PlayFile(const std::string& path) override { calls.push_back("play:" + path); }
  void HandOver(const std::string& commandLine) override { calls.push_back("handover:" + commandLine); }
  Calls calls;
};

// Puts the length of the body in front of it as two bytes, high byte first, so "execute" becomes
// 00 07 and then its seven letters. It frames bodies that the real encoders would not write.
std::string Frame(std::string_view body) {
  std::string frame;
  frame += static_cast<char>(body.size() >> 8);
  frame += static_cast<char>(body.size() & 0xFF);
  return frame.append(body);
}

// The cases below show that the service and the topic must both be exactly "TMIDI", so this helper
// fixes them and leaves only the command to vary.
std::string Execute(std::string_view command) { return EncodeExecuteRequest("TMIDI", "TMIDI", command); }

using test::Fd;

class RemoteControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::alarm(30);
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/qumremote-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    // Must be set before any server opens or any client looks for one, so that both sides of a
    // test meet in this folder.
    runtimeEnv_.emplace("XDG_RUNTIME_DIR", runtime_.c_str());
  }
  // Order matters: the server closes while its folder and the environment variable are still in
  // place, and the folder is deleted last. The error_code overload keeps a failed delete from
  // throwing.
  void TearDown() override {
    server_.Close();
    runtimeEnv_.reset();
    std::error_code ec;
    fs::remove_all(runtime_, ec);
    ::alarm(0);
  }

  // Left to the tests to call, because some of them need clients to run while no player is there.
  // A failed ASSERT here only leaves this helper; the calling test goes on.
  void OpenServer() {
    std::string reason;
    ASSERT_EQ(server_.Open(kRemoteSocketName, RemoteControl::Limits(), &reason),
              LocalSocketServer::OpenResult::kListening)
        << reason;
  }

  // Runs the client on a thread while this one polls, as the frame loop will.
  template <typename Client>
  auto WhilePolling(Client client) {
    // std::launch::async is required: a deferred task would never report ready, and the loop below
    // would not end.
    auto running = std::async(std::launch::async, client);
    while (running.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      // The time given stays 0, so a slow client thread cannot run a connection into its deadline.
      server_.Poll(control_, 0);
      std::this_thread::yield();
    }
    return running.get();
  }

  // The answer to raw request bytes, or what went wrong.
  std::string Exchange(const std::string& request) {
    std::string answer;
    std::string reason;
    // The lambda writes to locals by reference. That works because WhilePolling returns only once
    // the client has finished, and get() makes those writes visible to this thread.
    const LocalRequestResult result =
        WhilePolling([&] { return SendLocalRequest(kRemoteSocketName, request, 5000, answer, &reason); });
    // The prefix keeps a transport failure from ever comparing equal to "ACK" or "NAK", and shows
    // the reason in the test output.
    return result == LocalRequestResult::kAnswered ? answer : "failed: " + reason;
  }

  // Needs no Poll to succeed: the kernel queues the connection on the listening socket until the
  // server accepts it. EXPECT is used because ASSERT cannot return a value.
  Fd Connect() {
    Fd client = test::ConnectTo(server_.SocketPath());
    EXPECT_GE(client.fd, 0);
    return client;
  }

  static void Send(const Fd& client, std::string_view bytes) { test::SendAll(client, bytes); }

  // What the server sent, once it has closed; nothing while it keeps the connection.
  static std::optional<std::string> AnswerOnceClosed(const Fd& client) {
    // Bytes read here are dropped when the connection turns out to be still open, so a later call
    // will not return them again.
    std::string bytes;
    char buffer[64];
    for (;;) {
      // MSG_DONTWAIT makes an open connection with nothing to read return -1 instead of blocking.
      // A result of 0 means the end was reached, so an empty string (closed without an answer)
      // differs from nullopt (still open).
      const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) bytes.append(buffer, static_cast<size_t>(got));
      else if (got == 0) return bytes;
      else return std::nullopt;
    }
  }

  std::string runtime_;
  std::optional<test::ScopedEnv> runtimeEnv_;
  Recording target_;
  // Refers to target_, which therefore has to be declared before it.
  RemoteControl control_{target_};
  LocalSocketServer server_;
};

struct RequestCase {
  const char* name;
  std::string request;
  const char* answer;
  Calls calls;
};

class RemoteRequests : public RemoteControlTest, public ::testing::WithParamInterface<RequestCase> {};

// The target is called from Poll on this thread, so its record can be read without a lock. The
// count of 0 shows that the server drops a connection once it has answered.
TEST_P(RemoteRequests, AnswerAndCalls) {
  OpenServer();
  const RequestCase& c = GetParam();
  EXPECT_EQ(Exchange(c.request), c.answer);
  EXPECT_EQ(target_.calls, c.calls);
  EXPECT_EQ(server_.Connections(), 0u);
}

const std::string kPath255 = "/" + std::string(245, 'a');  // "playfile " and this: 255 bytes
// 1 + 4095 = 4096 bytes, the longest hand-over line that is still accepted; the table adds one
// byte to reach the refusal.
const std::string kLongLine = "/" + std::string(4095, 'b');

// Commands match byte for byte: "playfile " with its space is accepted with an empty path,
// "playfile" is not. A refused request leaves no calls at all. Strings with a NUL inside are built
// with an explicit length, such as 4 + 1 + 3 = 8 for "stop\0now", since the literal alone would
// end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Commands, RemoteRequests,
    ::testing::Values(
        RequestCase{"Stop", Execute("stop"), "ACK", {"stop"}},
        RequestCase{"PlayFile", Execute("playfile /x.mid"), "ACK", {"stop", "play:/x.mid"}},
        RequestCase{"PlayFileQuotedPathAsItCame", Execute("playfile \"/a b.mid\""), "ACK",
                    {"stop", "play:\"/a b.mid\""}},
        RequestCase{"PlayFileAloneStopsAndLoadsNothing", Execute("playfile "), "ACK", {"stop", "play:"}},
        RequestCase{"PlayFileWithoutSpace", Execute("playfile"), "NAK", {}},
        RequestCase{"StopInCapitals", Execute("STOP"), "NAK", {}},
        RequestCase{"StopWithASpace", Execute("stop "), "NAK", {}},
        RequestCase{"Empty", Execute(""), "NAK", {}},
        RequestCase{"Unknown", Execute("pause"), "NAK", {}},
        RequestCase{"TopicInLowerCase", EncodeExecuteRequest("TMIDI", "tmidi", "stop"), "NAK", {}},
        RequestCase{"ServiceInLowerCase", EncodeExecuteRequest("tmidi", "TMIDI", "stop"), "NAK", {}},
        RequestCase{"OtherService", EncodeExecuteRequest("QUMPLAY", "TMIDI", "stop"), "NAK", {}},
        RequestCase{"Command255Bytes", Execute("playfile " + kPath255), "ACK", {"stop", "play:" + kPath255}},
        RequestCase{"Command256Bytes", Execute("playfile " + kPath255 + "x"), "NAK", {}},
        RequestCase{"CommandWithNul", Execute(std::string("stop\0now", 8)), "NAK", {}},
        RequestCase{"HandOver", EncodeHandOverRequest("/home/u/a b.mid"), "ACK", {"handover:/home/u/a b.mid"}},
        RequestCase{"HandOver4096Bytes", EncodeHandOverRequest(kLongLine), "ACK", {"handover:" + kLongLine}},
        RequestCase{"HandOver4097Bytes", EncodeHandOverRequest(kLongLine + "c"), "NAK", {}},
        RequestCase{"HandOverEmpty", EncodeHandOverRequest(""), "NAK", {}},
        RequestCase{"UnknownKind", Frame(std::string("shutdown\0now", 12)), "NAK", {}},
        RequestCase{"ExecuteWithoutTopic", Frame(std::string("execute\0TMIDI", 13)), "NAK", {}},
        RequestCase{"KindWithoutEnd", Frame("execute"), "NAK", {}},
        RequestCase{"BytesAfterTheRequestAreIgnored", Execute("stop") + Execute("playfile /y.mid"), "ACK",
                    {"stop"}}),
    [](const ::testing::TestParamInfo<RequestCase>& row) { return std::string(row.param.name); });

TEST(RemoteRequestRead, AnsweredWhenTheLastByteArrivesAndNotBefore) {
  const std::string request = Execute("playfile /x.mid");
  Recording target;
  RemoteControl control(target);
  // Each round passes everything received so far, starting from nothing, not just the new byte.
  // False means that more is needed, and the answer must stay untouched.
  for (size_t size = 0; size < request.size(); ++size) {
    std::string answer;
    EXPECT_FALSE(control.Respond(std::string_view(request).substr(0, size), answer)) << size;
    EXPECT_EQ(answer, "");
  }
  std::string answer;
  EXPECT_TRUE(control.Respond(request, answer));
  EXPECT_EQ(answer, "ACK");
  // One stop and one play in total: none of the shorter attempts had an effect.
  EXPECT_EQ(target.calls, (Calls{"stop", "play:/x.mid"}));
}

TEST(RemoteRequestRead, ALengthNoRequestHasIsRefusedWithoutWaitingForTheBody) {
  Recording target;
  RemoteControl control(target);
  std::string answer;
  // One more than the largest body, split into the two length bytes, with no body behind it.
  const std::string header = {static_cast<char>((kMaxRemoteBodyBytes + 1) >> 8),
                              static_cast<char>((kMaxRemoteBodyBytes + 1) & 0xFF)};
  EXPECT_TRUE(control.Respond(header, answer));
  EXPECT_EQ(answer, "NAK");
  // An encoder given too much writes such a length rather than a wrong one.
  RemoteRequest request;
  // 70000 does not fit in two bytes; cut down to them it would read as 4464, and the reader would
  // take the wrong part of the body for a whole request.
  EXPECT_EQ(ReadRemoteRequest(EncodeHandOverRequest(std::string(70000, 'x')), request), RequestRead::kMalformed);
  EXPECT_TRUE(target.calls.empty());
}

// Five clients connect before the first Poll, the well-behaved one last, so its answer shows that
// none of the four before it delays the others.
TEST_F(RemoteControlTest, HostileClientsNeverHoldTheLoopUp) {
  OpenServer();
  const std::string stop = Execute("stop");
  const Fd half(Connect());
  Send(half, std::string_view(stop).substr(0, stop.size() - 1));
  const Fd garbage(Connect());
  // The length bytes 00 40 announce 64 bytes, but only five follow. The explicit size 7 keeps the
  // NUL bytes in the string.
  Send(garbage, std::string("\x00\x40\x7f\xff\x00\x01\xfe", 7));  // a plausible length, then nothing
  const Fd oversized(Connect());
  // Announces 65535 bytes, which is over the limit, so the refusal does not depend on how much of
  // the body has come.
  Send(oversized, "\xff\xff" + std::string(100, 'z'));
  const Fd closer(Connect());
  ::shutdown(closer.fd, SHUT_RDWR);
  const Fd good(Connect());
  Send(good, Execute("playfile /good.mid"));

  server_.Poll(control_, 0);  // one frame answers what can be answered
  EXPECT_EQ(AnswerOnceClosed(good), "ACK");
  EXPECT_EQ(AnswerOnceClosed(oversized), "NAK");
  // This client shut its own reading side, so it sees the end in any case; that the server let it
  // go shows in the count of 2 below.
  EXPECT_EQ(AnswerOnceClosed(closer), "");
  EXPECT_EQ(AnswerOnceClosed(half), std::nullopt);
  EXPECT_EQ(AnswerOnceClosed(garbage), std::nullopt);
  EXPECT_EQ(target_.calls, (Calls{"stop", "play:/good.mid"}));
  EXPECT_EQ(server_.Connections(), 2u);

  // Moves the time on to the deadline, at which the two unfinished connections are closed without
  // an answer.
  server_.Poll(control_, RemoteControl::Limits().deadlineMs);
  EXPECT_EQ(AnswerOnceClosed(half), "");
  EXPECT_EQ(AnswerOnceClosed(garbage), "");
  EXPECT_EQ(server_.Connections(), 0u);
  EXPECT_EQ(target_.calls.size(), 2u);  // the half request never counted
}

// qumplay --remote: the words, the exit code and the one line it prints.
struct RemoteRun {
  int code;
  std::string out;
};

class RemoteClient : public RemoteControlTest {
 protected:
  // The capture starts before the client thread and is read after it has ended, so it holds all
  // that the client printed.
  RemoteRun Run(const std::vector<std::string>& words) {
    ::testing::internal::CaptureStdout();
    const int code = WhilePolling([&] { return RunRemote(words); });
    return {code, ::testing::internal::GetCapturedStdout()};
  }
};

TEST_F(RemoteClient, ExitCodesAgainstARunningPlayer) {
  OpenServer();
  const std::string here = fs::current_path().string();
  struct Case {
    std::vector<std::string> words;
    int code;
    Calls calls;
  };
  // A relative path is completed with the client's own folder before it is sent, and separate
  // words are joined by one space: "my" and "song.mid" arrive as "my song.mid". A command that the
  // player refuses gives code 1.
  const Case cases[] = {
      {{"stop"}, 0, {"stop"}},
      {{"playfile", "/abs/x.mid"}, 0, {"stop", "play:/abs/x.mid"}},
      {{"playfile", "song.mid"}, 0, {"stop", "play:" + here + "/song.mid"}},
      {{"playfile", "my", "song.mid"}, 0, {"stop", "play:" + here + "/my song.mid"}},
      {{"playfile "}, 0, {"stop", "play:"}},
      {{"playfile"}, 1, {}},
      {{"STOP"}, 1, {}},
      {{"volume", "up"}, 1, {}},
      {{}, 1, {}},
  };
  for (const Case& c : cases) {
    // All rows share one server and one target, so calls left from the previous row would fail
    // this one.
    target_.calls.clear();
    const RemoteRun run = Run(c.words);
    const std::string label = ::testing::PrintToString(c.words);
    EXPECT_EQ(run.code, c.code) << label;
    EXPECT_EQ(run.out, c.code == 0 ? "acknowledged\n" : "refused\n") << label;
    EXPECT_EQ(target_.calls, c.calls) << label;
  }
}

TEST_F(RemoteClient, ExitCode2WhenNoPlayerRuns) {
  ::testing::internal::CaptureStderr();
  // Called directly, with nobody polling: with no player to reach, the client has to give up by
  // itself.
  EXPECT_EQ(RunRemote({"stop"}), 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("no player is running"), std::string::npos);
  OpenServer();
  server_.Close();  // a player that has ended
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunRemote({"stop"}), 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("no player is running"), std::string::npos);
}

// Answers every request with bytes no client understands.
class Mumbler final : public LocalRequestHandler {
 public:
  // Returns true whatever has arrived, so the client receives a complete answer that is neither
  // "ACK" nor "NAK".
  bool Respond(std::string_view, std::string& answer) override {
    answer = "WHAT";
    return true;
  }
};

TEST_F(RemoteClient, ExitCode2ForAnAnswerNotUnderstood) {
  OpenServer();
  Mumbler mumbler;
  // Repeats the loop of WhilePolling, which always polls with control_, because the mumbler has to
  // answer here.
  auto running = std::async(std::launch::async, [] {
    ::testing::internal::CaptureStderr();
    const int code = RunRemote({"stop"});
    return std::make_pair(code, ::testing::internal::GetCapturedStderr());
  });
  while (running.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    server_.Poll(mumbler, 0);
    std::this_thread::yield();
  }
  const auto [code, err] = running.get();
  EXPECT_EQ(code, 2);
  EXPECT_NE(err.find("not understood"), std::string::npos) << err;
}

TEST_F(RemoteClient, HandOverToTheRunningPlayer) {
  // False tells the caller that nobody took the file over.
  EXPECT_FALSE(HandOverToRunningPlayer("/songs/a.mid"));
  EXPECT_FALSE(HandOverToRunningPlayer(""));
  OpenServer();
  EXPECT_TRUE(WhilePolling([] { return HandOverToRunningPlayer("/songs/a.mid"); }));
  EXPECT_EQ(target_.calls, Calls{"handover:/songs/a.mid"});

  // Without a file a second start only looks, and sends nothing.
  target_.calls.clear();
  // Needs no polling beside it, since nothing is awaited but the connection itself. The Poll after
  // it then finds a client that has already left.
  EXPECT_TRUE(HandOverToRunningPlayer(""));
  server_.Poll(control_, 0);
  EXPECT_TRUE(target_.calls.empty());
  EXPECT_EQ(server_.Connections(), 0u);

  // A player that refuses still means no second player starts.
  ::testing::internal::CaptureStderr();
  // 1 + 4096 = 4097 bytes, one over the limit. The result is still true, and the refusal shows
  // only on stderr.
  EXPECT_TRUE(WhilePolling([] { return HandOverToRunningPlayer("/" + std::string(4096, 'c')); }));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
  EXPECT_TRUE(target_.calls.empty());
}

}  // namespace
}  // namespace qumbra
