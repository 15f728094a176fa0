// qumbra --jack as a user runs it, on a JACK server on its dummy driver:
// the program in a folder of its own, a MIDI source client of the test
// connected by --connect-midi, a recorder client on its outputs, and the
// ends a user meets: Ctrl+C, a server that goes away, a server at another
// rate, a tone file saved while it plays.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/jack_test_clients.h"
#include "support/jack_server.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kPeriod = 256;

// Program 0 plays tone 1, loud from its first samples; the second bank
// plays it an octave up.
std::string Bank(bool octaveUp) {
  return Crlf(std::string("qumbratone 0.7\n"
                          "tone[1]{on(1) con(1) op[0]{ph(0.25) al(1) tl(1) rt1(0.05)") +
              (octaveUp ? " mul(2)" : "") + "}}\ntonemap{tone[0]{tn(1)}}\n");
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The exit status within timeout, or -2 (and the process killed) after it.
int WaitExitWithin(pid_t pid, std::chrono::seconds timeout) {
  int status = 0;
  const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
  if (!ended) {
    kill(pid, SIGKILL);
    WaitExit(pid);
    return -2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class JackModule : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!JackServer::Installed()) GTEST_SKIP() << "jackd is not installed (scripts/setup installs it)";
    fs::copy_file(QUMBRA_PATH, Program());
    std::ofstream(Folder() / "tone.dat", std::ios::binary) << Bank(false);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      WaitExit(pid_);
    }
  }

  fs::path Folder() const { return fs::path(anchor_.Path()).parent_path(); }
  std::string Program() const { return (Folder() / "qumbra").string(); }
  std::string Output() const { return ReadFile(Folder() / "out.txt"); }

  bool Start(std::vector<std::string> args) {
    args.insert(args.begin(), Program());
    pid_ = Spawn(args, (Folder() / "out.txt").string());
    return pid_ > 0;
  }
  bool OutputHas(const std::string& text) {
    return WaitFor([&] { return Output().find(text) != std::string::npos; });
  }
  int Exit(std::chrono::seconds timeout = std::chrono::seconds(30)) {
    int status = WaitExitWithin(pid_, timeout);
    pid_ = -1;
    return status;
  }

  // Connects the recorder to the module and records from the next cycle
  // on; true once it is in the graph and recording.
  bool Record() {
    if (!recorder.Connect("qumbra:out_left", recorder.PortName(0)) ||
        !recorder.Connect("qumbra:out_right", recorder.PortName(1)))
      return false;
    recorder.Restart();
    return WaitFor([&] { return recorder.Frames() >= 4 * kPeriod; });
  }

  // A note-on at frame offset of one cycle; true with where it should be heard.
  bool PlayNote(uint32_t offset, int64_t* at) {
    uint32_t cycle = 0;
    if (!source.Send({{offset, {0x90, 69, 100}}}, &cycle)) return false;
    *at = static_cast<int64_t>(cycle - recorder.FirstFrameTime()) + offset;
    return WaitFor([&] { return recorder.Frames() >= *at + 1024; });
  }
  bool SoundOff() {
    uint32_t cycle = 0;
    return source.Send({{0, {0xB0, 120, 0}}}, &cycle);
  }

  TempFile anchor_{"", "anchor"};
  pid_t pid_ = -1;
  JackServer server;  // stops after the clients below have closed
  MidiSource source;
  AudioRecorder recorder{44100 * 30};
};

// The source's note plays from its very frame; both connections are made;
// Ctrl+C ends the client with 0 and the status line counted no xrun.
TEST_F(JackModule, PlaysItsMidiPortAtTheEventsFrameAndEndsOnASignal) {
  ASSERT_TRUE(server.Start("module"));
  ASSERT_TRUE(source.Open());
  ASSERT_TRUE(recorder.Open());
  ASSERT_TRUE(Start({"--jack", "--connect-midi", "test-source", "--connect-audio"}));
  ASSERT_TRUE(OutputHas("xruns 0")) << Output();
  EXPECT_NE(Output().find("MIDI in qumbra:midi_in"), std::string::npos) << Output();
  jack_port_t* out = jack_port_by_name(recorder.Raw(), "qumbra:out_left");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(jack_port_connected_to(out, "system:playback_1"));
  EXPECT_TRUE(jack_port_connected_to(jack_port_by_name(recorder.Raw(), source.PortName().c_str()), "qumbra:midi_in"));

  ASSERT_TRUE(Record());
  const std::vector<int16_t> reference = ReferenceNote((Folder() / "tone.dat").c_str(), 69, 512, 6);
  // The connection counts from a cycle after it was made: the first note
  // that sounds at all must sound at its frame.
  int64_t at = 0;
  ASSERT_TRUE(WaitFor([&] {
    if (!SoundOff() || !PlayNote(123, &at)) return false;
    return recorder.FirstSound(static_cast<uint32_t>(at - 123)) >= 0;
  }));
  EXPECT_TRUE(MatchesReference(recorder, at, reference));
  EXPECT_EQ(recorder.FirstSound(static_cast<uint32_t>(at - 123)), recorder.FirstSound(static_cast<uint32_t>(at)));

  kill(pid_, SIGINT);
  EXPECT_EQ(Exit(), 0) << Output();
  EXPECT_EQ(Output().find("xruns 1"), std::string::npos) << Output();
  EXPECT_TRUE(fs::exists(Folder() / "module.ini"));  // the defaults, as the windowed module writes them
}

// Saving the tone file hands the new bank over while the stream runs: a
// later note plays it, with no xrun on the status line.
TEST_F(JackModule, ASavedToneFilePlaysWithoutStoppingTheStream) {
  ASSERT_TRUE(server.Start("module-reload"));
  ASSERT_TRUE(source.Open());
  ASSERT_TRUE(recorder.Open());
  ASSERT_TRUE(Start({"--jack", "--connect-midi", source.PortName()}));
  ASSERT_TRUE(OutputHas("xruns 0")) << Output();
  ASSERT_TRUE(Record());
  {
    TempFile staged(Bank(true), "tone.dat");  // replaced whole, as editors save
    fs::rename(staged.Path(), Folder() / "tone.dat");
  }
  const std::vector<int16_t> octaveUp = ReferenceNote((Folder() / "tone.dat").c_str(), 69, 512, 6);
  int64_t at = 0;
  ASSERT_TRUE(WaitFor([&] {
    if (!SoundOff() || !PlayNote(0, &at)) return false;
    return static_cast<bool>(MatchesReference(recorder, at, octaveUp));
  }));
  EXPECT_EQ(recorder.Gaps(), 0u);
  kill(pid_, SIGTERM);
  EXPECT_EQ(Exit(), 0) << Output();
  EXPECT_EQ(Output().find("xruns 1"), std::string::npos) << Output();
}

// Audio(jack) in module.ini starts the JACK client without --jack and keeps
// the file as the user wrote it; a connection that cannot be made is said
// and the client plays on.
TEST_F(JackModule, AudioJackInModuleIniStartsTheClientAndABadConnectionIsOnlyReported) {
  ASSERT_TRUE(server.Start("module-ini"));
  const std::string ini = "Audio(jack)\r\nVoice(32)\r\n";
  std::ofstream(Folder() / "module.ini", std::ios::binary) << ini;
  ASSERT_TRUE(Start({"--connect-midi", "no-such-port"}));
  ASSERT_TRUE(OutputHas("xruns 0")) << Output();
  EXPECT_NE(Output().find("no JACK MIDI output port is named like \"no-such-port\""), std::string::npos) << Output();
  EXPECT_NE(Output().find("JACK client qumbra"), std::string::npos) << Output();
  kill(pid_, SIGTERM);
  EXPECT_EQ(Exit(), 0) << Output();
  EXPECT_EQ(ReadFile(Folder() / "module.ini"), ini);
}

TEST_F(JackModule, AServerThatGoesAwayEndsTheClientWithAMessage) {
  ASSERT_TRUE(server.Start("module-gone"));
  ASSERT_TRUE(Start({"--jack"}));
  ASSERT_TRUE(OutputHas("xruns 0")) << Output();
  server.Stop();
  EXPECT_EQ(Exit(), 1) << Output();
  EXPECT_NE(Output().find("the JACK server went away"), std::string::npos) << Output();
}

TEST_F(JackModule, WithoutAServerItSaysSoAndEnds) {
  const std::string name = "qumbra-none-" + std::to_string(getpid());
  ASSERT_EQ(setenv("JACK_DEFAULT_SERVER", name.c_str(), 1), 0);
  ASSERT_EQ(setenv("JACK_NO_START_SERVER", "1", 1), 0);
  ASSERT_TRUE(Start({"--jack"}));
  EXPECT_EQ(Exit(), 1) << Output();
  unsetenv("JACK_DEFAULT_SERVER");
  unsetenv("JACK_NO_START_SERVER");
  EXPECT_NE(Output().find("cannot start the JACK client: no JACK server is running"), std::string::npos) << Output();
}

// The connections are the JACK client's: the windowed module refuses them
// rather than ignoring them.
TEST_F(JackModule, ConnectionsWithoutJackAreRefused) {
  ASSERT_TRUE(Start({"--connect-audio"}));
  EXPECT_EQ(Exit(), 2) << Output();
  EXPECT_NE(Output().find("--connect-midi and --connect-audio are for the JACK client (--jack)"), std::string::npos)
      << Output();
  EXPECT_FALSE(fs::exists(Folder() / "module.ini"));  // nothing started, nothing written
}

// The engine's tables are for 44100 Hz: a server at 48000 Hz is refused in
// so many words. The server runs under the same lock as JackServer's.
TEST_F(JackModule, AServerAtAnotherRateIsRefused) {
  if (!OnPath("jack_wait")) GTEST_SKIP() << "jack_wait is not installed";
  const std::string lockPath = (fs::temp_directory_path() / "qumbra-jack-tests.lock").string();
  const int lock = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
  ASSERT_GE(lock, 0);
  while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  const std::string name = "qumbra-rate-" + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  setenv("JACK_NO_START_SERVER", "1", 1);
  const pid_t jackd = Spawn({"jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256"});
  ASSERT_GT(jackd, 0);
  const pid_t wait = Spawn({"jack_wait", "-n", "wait-rate", "-w", "-t", "20"});
  const bool up = wait > 0 && WaitExit(wait) == 0;
  int status = -3;
  if (up && Start({"--jack"})) status = Exit();
  kill(jackd, SIGTERM);
  WaitExit(jackd);
  unsetenv("JACK_DEFAULT_SERVER");
  unsetenv("JACK_NO_START_SERVER");
  close(lock);
  ASSERT_TRUE(up) << "jackd did not start";
  EXPECT_EQ(status, 1);
  EXPECT_NE(Output().find("the JACK server runs at 48000 Hz; the FM engine plays at 44100 Hz only"),
            std::string::npos)
      << Output();
}

}  // namespace
}  // namespace qumbra::test
