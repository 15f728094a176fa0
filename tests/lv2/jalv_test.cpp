// The bundle in a real host: jalv runs it as a JACK client on a dummy
// server, jack_midiseq plays notes into its MIDI input and jack_rec records
// its two outputs. Waits are generous: the processes start at their pace.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "apps/run_command.h"
#include "support/jack_server.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

// jalv reads commands from its standard input and ends at its end: it gets
// a pipe that stays open until the test closes it.
class Jalv {
 public:
  Jalv(const std::string& clientName, const std::string& logPath) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> args = {"jalv", "-n", clientName, "-x", "urn:qumbra:fm-synth"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "jalv", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    input_ = fds[1];
  }
  ~Jalv() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      WaitExit(pid_);
    }
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

// Polls jack_lsp until every port is there, for up to 30 s.
bool WaitForPorts(const std::vector<std::string>& ports) {
  for (int tries = 0; tries < 300; ++tries) {
    const std::string listed = RunCommand("jack_lsp 2>/dev/null").out;
    bool all = true;
    for (const auto& p : ports) all = all && listed.find(p + "\n") != std::string::npos;
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The largest absolute 16-bit sample of each channel of a stereo WAV.
std::pair<int, int> Peaks(const std::string& wav) {
  const size_t data = wav.find("data");
  std::pair<int, int> peaks{0, 0};
  if (data == std::string::npos) return peaks;
  for (size_t i = data + 8; i + 3 < wav.size(); i += 4) {
    const int l = static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | static_cast<uint8_t>(wav[i + 1]) << 8);
    const int r = static_cast<int16_t>(static_cast<uint8_t>(wav[i + 2]) | static_cast<uint8_t>(wav[i + 3]) << 8);
    peaks.first = std::max(peaks.first, std::abs(l));
    peaks.second = std::max(peaks.second, std::abs(r));
  }
  return peaks;
}

TEST(Lv2Jalv, PlaysTheNotesAJackMidiClientSends) {
  for (const char* tool : {"jalv", "jack_midiseq", "jack_rec", "jack_lsp", "jack_connect"})
    if (!OnPath(tool)) GTEST_SKIP() << tool << " not installed";
  if (!JackServer::Installed()) GTEST_SKIP() << "jackd not installed";
  JackServer server;
  ASSERT_TRUE(server.Start("lv2"));
  const char* oldPath = std::getenv("LV2_PATH");
  const std::string savedPath = oldPath != nullptr ? oldPath : "";
  setenv("LV2_PATH", fs::path(QUMBRA_LV2_BUNDLE).parent_path().c_str(), 1);

  TempFile dir("", "placeholder");
  const fs::path folder = fs::path(dir.Path()).parent_path();
  const std::string synth = "qumbra-synth-" + std::to_string(getpid());
  const std::string sequencer = "qumbra-seq-" + std::to_string(getpid());
#ifdef QUMBRA_SANITIZER_RUNTIME
  // jalv itself is not built with the sanitizers: their runtime goes first,
  // and jalv's own leaks are not the bundle's.
  setenv("LD_PRELOAD", QUMBRA_SANITIZER_RUNTIME, 1);
  const char* oldAsan = std::getenv("ASAN_OPTIONS");
  const std::string savedAsan = oldAsan != nullptr ? oldAsan : "";
  setenv("ASAN_OPTIONS", (savedAsan + ":detect_leaks=0").c_str(), 1);
#endif
  Jalv jalv(synth, (folder / "jalv.log").string());
#ifdef QUMBRA_SANITIZER_RUNTIME
  unsetenv("LD_PRELOAD");
  setenv("ASAN_OPTIONS", savedAsan.c_str(), 1);
#endif
  ASSERT_TRUE(jalv.Started());
  const bool up = WaitForPorts({synth + ":control", synth + ":out_l", synth + ":out_r"});
  if (oldPath != nullptr)
    setenv("LV2_PATH", savedPath.c_str(), 1);
  else
    unsetenv("LV2_PATH");
  ASSERT_TRUE(up) << ReadFile((folder / "jalv.log").string());

  // Nothing sent yet: the plugin runs and is silent.
  const std::string quiet = (folder / "quiet.wav").string();
  const pid_t before = Spawn({"jack_rec", "-f", quiet, "-d", "1", synth + ":out_l", synth + ":out_r"});
  ASSERT_GT(before, 0);
  EXPECT_EQ(WaitExit(before), 0);
  EXPECT_GT(ReadFile(quiet).size(), 44u * 1000);  // about a second of frames
  EXPECT_EQ(Peaks(ReadFile(quiet)), std::make_pair(0, 0));

  // A half-second loop: C4 for a quarter second, then E4.
  const pid_t seq = Spawn({"jack_midiseq", sequencer, "22050", "0", "60", "11025", "11025", "64", "11025"});
  ASSERT_GT(seq, 0);
  ASSERT_TRUE(WaitForPorts({sequencer + ":out"}));
  ASSERT_EQ(RunCommand("jack_connect " + sequencer + ":out " + synth + ":control").status, 0);

  const std::string wav = (folder / "out.wav").string();
  const pid_t rec = Spawn({"jack_rec", "-f", wav, "-d", "3", synth + ":out_l", synth + ":out_r"});
  ASSERT_GT(rec, 0);
  EXPECT_EQ(WaitExit(rec), 0);
  kill(seq, SIGTERM);
  WaitExit(seq);

  const auto [left, right] = Peaks(ReadFile(wav));
  // One piano note at the sequencer's velocity peaks near 750.
  EXPECT_GT(left, 200) << ReadFile((folder / "jalv.log").string());
  EXPECT_GT(right, 200);
}

}  // namespace
}  // namespace qumbra::test
