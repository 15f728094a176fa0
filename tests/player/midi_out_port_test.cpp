// MIDI-OUT on a real JACK server (its dummy driver, started by the test):
// the output chosen by the settings receives what the song sends, byte for
// byte.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "player/current_port.h"
#include "player/select_output.h"
#include "player_test_support.h"
#include "shell/settings.h"

extern char** environ;

namespace qumbra {
namespace {

using Bytes = std::vector<unsigned char>;

pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int WaitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Installed(const char* program) { return std::filesystem::exists(std::string("/usr/bin/") + program); }

// A JACK server of this process's own. Test processes using JACK take turns
// through one lock file, since JACK clients of one name clash even across
// servers.
class JackServer {
 public:
  JackServer() {
    const auto lockPath = std::filesystem::temp_directory_path() / "qumbra-jack-tests.lock";
    lock_ = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lock_ >= 0) {
      while (flock(lock_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
    const std::string name = "qumbra-player-" + std::to_string(getpid());
    server_.emplace("JACK_DEFAULT_SERVER", name.c_str());
    noStart_.emplace("JACK_NO_START_SERVER", "1");
    pid_ = Spawn({"jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "44100", "-p", "256"});
    if (pid_ <= 0) return;
    const pid_t wait = Spawn({"jack_wait", "-n", "wait-" + std::to_string(getpid()), "-w", "-t", "20"});
    ready_ = wait > 0 && WaitExit(wait) == 0;
  }
  ~JackServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      WaitExit(pid_);
    }
    if (lock_ >= 0) close(lock_);
  }
  bool Ready() const { return ready_; }

 private:
  int lock_ = -1;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::optional<test::EnvSetting> server_;
  std::optional<test::EnvSetting> noStart_;
};

// The next message at the input, or none after a generous wait.
Bytes Receive(RtMidiIn& in) {
  Bytes message;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    in.getMessage(&message);
    if (!message.empty()) return message;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return message;
}

TEST(MidiOutPortTest, SongReachesTheChosenOutputByteForByte) {
  if (!Installed("jackd") || !Installed("jack_wait")) GTEST_SKIP() << "jackd is not installed (scripts/setup installs it)";
  JackServer jack;
  ASSERT_TRUE(jack.Ready()) << "jackd did not start";
  SetMessageBoxesToStderrOnly(true);
  test::EnvSetting api("QUMBRA_MIDI_API", "jack");
  test::EnvSetting wanted("QUMPLAY_MIDI_OUT", "qumbra-player-sink");

  RtMidiIn sink(RtMidi::UNIX_JACK, "qumbra-player-sink-client");
  sink.ignoreTypes(false, false, false);
  sink.openVirtualPort("qumbra-player-sink");

  VirtualClock clock;
  CurrentPort port(clock);
  MidiMonitor monitor(port);
  Song song;
  Sequencer sequencer(song, monitor, port);
  Settings settings;
  settings.bytes[0] = 0;  // MIDI-OUT
  testing::internal::CaptureStderr();
  SelectOutput(settings, port);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(port.Kind(), kPortMidiOut);
  EXPECT_EQ(settings.bytes[0], 0);
  sequencer.StartManualClock();

  using test::Ev;
  const std::vector<int> sysex = {0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x00, 0x01, 0xF7};
  ASSERT_TRUE(test::LoadBytes(song, test::Smf(96, {Ev(0, {0xF0, 8, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x00, 0x01, 0xF7}) +
                                                   Ev(0, {0xC1, 19}) + Ev(0, {0x91, 60, 100}) +
                                                   Ev(0, {0xB1, 7, 90})})));
  sequencer.Play();
  EXPECT_EQ(Receive(sink), (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  sequencer.ClockStep();
  EXPECT_EQ(Receive(sink), Bytes(sysex.begin(), sysex.end()));
  EXPECT_EQ(Receive(sink), (Bytes{0xC1, 19}));
  EXPECT_EQ(Receive(sink), (Bytes{0x91, 60, 100}));
  EXPECT_EQ(Receive(sink), (Bytes{0xB1, 7, 90}));
  sequencer.Stop();
  EXPECT_EQ(Receive(sink), (Bytes{0xB0, 64, 0}));
  sequencer.Shutdown();
  port.Release();
  EXPECT_EQ(port.Port(), nullptr);
}

}  // namespace
}  // namespace qumbra
