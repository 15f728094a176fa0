// qumplay --remote as a user types it: the words become one command for the
// running player, a relative path is made absolute where the user stands,
// and the exit status tells acknowledged (0), refused (1) or no player (2).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "run_command.h"
#include "shell/remote_control.h"

namespace qumbra {
namespace {

namespace fs = std::filesystem;

class Recording final : public RemoteTarget {
 public:
  void Stop() override { calls.push_back("stop"); }
  void PlayFile(const std::string& path) override { calls.push_back("play:" + path); }
  void HandOver(const std::string& commandLine) override { calls.push_back("handover:" + commandLine); }
  std::vector<std::string> calls;
};

class RemoteCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qumremote-app-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    fs::create_directory(folder_ / "run");
    fs::create_directory(folder_ / "songs");
    ::setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
  }
  void TearDown() override {
    server_.Close();
    ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  // Runs qumplay --remote ARGS in the songs folder while this thread polls
  // the server as the player's frame loop does.
  test::CommandResult Remote(const std::string& args) {
    std::atomic<bool> done{false};
    test::CommandResult result;
    std::thread client([&] {
      result = test::RunCommand("cd " + test::Quote((folder_ / "songs").string()) + " && XDG_RUNTIME_DIR=" +
                                test::Quote((folder_ / "run").string()) + " " + QUMPLAY_PATH + " --remote " + args);
      done = true;
    });
    while (!done) {
      if (listening_) server_.Poll(control_, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client.join();
    return result;
  }

  void Listen() {
    std::string reason;
    ASSERT_EQ(server_.Open(kRemoteSocketName, RemoteControl::Limits(), &reason),
              LocalSocketServer::OpenResult::kListening)
        << reason;
    listening_ = true;
  }

  fs::path folder_;
  LocalSocketServer server_;
  Recording target_;
  RemoteControl control_{target_};
  bool listening_ = false;
};

TEST_F(RemoteCommandLine, WordsBecomeOneCommandAndTheStatusTellsTheAnswer) {
  Listen();
  const std::string songs = (folder_ / "songs").string();
  struct Case {
    const char* args;
    int status;
    std::vector<std::string> calls;  // what the player was told
  };
  const Case cases[] = {
      {"stop", 0, {"stop"}},
      {"playfile 'my song.mid'", 0, {"stop", "play:" + songs + "/my song.mid"}},
      {"playfile /abs/x.mid", 0, {"stop", "play:/abs/x.mid"}},
      {"STOP", 1, {}},
      {"play now", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    target_.calls.clear();
    const test::CommandResult result = Remote(c.args);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(target_.calls, c.calls);
  }
}

TEST_F(RemoteCommandLine, WithoutAPlayerItSaysSoAndExitsTwo) {
  const test::CommandResult result = Remote("stop");
  EXPECT_EQ(result.status, 2);
  EXPECT_FALSE(result.err.empty());
}

}  // namespace
}  // namespace qumbra
