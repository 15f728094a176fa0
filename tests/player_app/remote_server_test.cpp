// The running player's remote control: a client on the real socket, the
// server polled as the frame loop polls it, and what each request does to
// the song, the sequencer and the window.
#include "player_app/remote_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/ms_clock.h"
#include "platform/sdl_window.h"
#include "player/player_test_support.h"
#include "player_app/player_window.h"
#include "shell/remote_client.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

namespace fs = std::filesystem;

// Each test sends one or more client requests through Run, which polls the server on the test's
// own thread, then inspects the song, sequencer and window that the server was built with. The
// member order matters: the runtime folder's path comes first, then the environment variable
// pointing at it, and the server after both. SetUp needs the window and the listening socket
// before any request, and TearDown closes the server before its folder is removed.
class RemoteServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The XDG rules want the runtime folder open to its owner alone, while create_directories
    // leaves the mode to the umask.
    chmod(runtime_.c_str(), 0700);
    WindowCreateParams params;
    params.title = PlayerWindow::kTitle;
    params.width = 640;
    params.height = 480;
    ASSERT_TRUE(window_.Create(params));
    ASSERT_TRUE(server_.Listen());
    song_ = std::make_unique<test::TempFile>(
        test::Smf(480, {test::Tempo(0, 500000) + test::Ev(0, {0x90, 60, 100}) + test::Ev(960, {0x80, 60, 0})}),
        "song.mid");
  }

  void TearDown() override {
    server_.Close();
    std::error_code ec;
    fs::remove_all(runtime_, ec);
  }

  // Runs the request on a thread of its own, polling the server meanwhile
  // as frames do; the client's exit status.
  template <typename Request>
  int Run(Request request) {
    std::atomic<bool> done{false};
    int status = -1;
    std::thread client([&] {
      status = request();
      done = true;
    });
    // Polling ends when the client is through or after 20 seconds. The join still waits for the
    // request to return, so the locals captured by reference outlive the thread, and the plain int
    // status is read only after it was written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      server_.Poll(SystemClock().Now());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    client.join();
    return status;
  }

  std::string runtime_ = fs::path(test::TempFile("", "anchor").Path()).parent_path().string() + "-runtime";
  // The comma expression creates the folder before the variable names it. It reads runtime_, so it
  // must stay declared below it.
  test::EnvSetting xdg_{"XDG_RUNTIME_DIR", (fs::create_directories(runtime_), runtime_.c_str())};
  test::PlayerRig player_;
  PlayerWindow window_;
  RemoteServer server_{player_.song, player_.sequencer, window_};
  std::unique_ptr<test::TempFile> song_;
};

TEST_F(RemoteServerTest, PlayfileLoadsAndPlaysAndStopStops) {
  EXPECT_EQ(Run([&] { return RunRemote({"playfile", song_->Path()}); }), 0);
  EXPECT_TRUE(player_.song.Loaded());
  EXPECT_TRUE(player_.sequencer.Playing());
  EXPECT_EQ(Run([] { return RunRemote({"stop"}); }), 0);
  EXPECT_FALSE(player_.sequencer.Playing());
  EXPECT_EQ(Run([] { return RunRemote({"pause"}); }), 1) << "refused";
  EXPECT_EQ(Run([] { return RunRemote({"playfile", "/no/such/file.mid"}); }), 0) << "acknowledged all the same";
  // Status 0 only says that the request arrived: the failed load shows here, where the song loaded
  // earlier is gone too.
  EXPECT_FALSE(player_.song.Loaded());
  EXPECT_FALSE(player_.sequencer.Playing());
}

TEST_F(RemoteServerTest, ASecondStartsSongArrivesInTheWindowForTheNextFrame) {
  EXPECT_EQ(Run([&] { return HandOverToRunningPlayer(song_->Path()) ? 0 : 1; }), 0);
  EXPECT_TRUE(window_.FileArrived());
  EXPECT_EQ(std::string(window_.FileName()), song_->Path());
  EXPECT_FALSE(player_.sequencer.Playing()) << "the frame plays it, not the request";

  // Without this the latch of the first hand-over would still be set, and the second check would
  // prove nothing.
  window_.ClearLatches();
  const std::string longPath = "/" + std::string(300, 'p') + ".mid";
  EXPECT_EQ(Run([&] { return HandOverToRunningPlayer(longPath) ? 0 : 1; }), 0);
  EXPECT_TRUE(window_.FileArrived());
  // The path has 1 + 300 + 4 = 305 characters; the window keeps the first 255, so the ending is
  // lost.
  EXPECT_EQ(std::string(window_.FileName()), longPath.substr(0, 255));
}

TEST_F(RemoteServerTest, AnotherPlayerCannotListenWhileOneDoes) {
  RemoteServer second{player_.song, player_.sequencer, window_};
  std::string reason;
  EXPECT_FALSE(second.Listen(&reason));
  EXPECT_NE(reason.find("another player"), std::string::npos) << reason;
  EXPECT_TRUE(server_.IsListening());
  server_.Close();
  EXPECT_TRUE(second.Listen());
}

}  // namespace
}  // namespace qumbra
