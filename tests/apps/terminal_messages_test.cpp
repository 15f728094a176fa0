// The messages of qumplay's terminal modes: standard error only, never a
// desktop box even where a display is reachable, and a repeated message
// once with its count.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app_test_support.h"
#include "run_command.h"
#include "support/temp_file.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

bool OnPath(const char* tool) {
  return RunCommand(std::string("command -v ") + tool + " >/dev/null").status == 0;
}

// An X server of the test's own, when Xvfb is installed: a message box
// would open on it and wait for a click.
class XServer {
 public:
  explicit XServer(const std::string& folder) {
    if (!OnPath("Xvfb")) return;
    const std::string numberFile = folder + "/display";
    pid_ = StartCommand("Xvfb -displayfd 3 -nolisten tcp 3>" + Quote(numberFile));
    for (int i = 0; i < 2000 && pid_ > 0; ++i) {
      const std::string number = ReadFile(numberFile);
      if (!number.empty() && number.back() == '\n') {
        name_ = ":" + number.substr(0, number.size() - 1);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      WaitForExit(pid_);
    }
  }
  // ":N", or empty without Xvfb.
  const std::string& Name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// One note, then 100000 status bytes F4 that a MIDI file may not hold. The
// loader reads on from each as from a delta time: F4 00 is the delta before
// the next F4, and the last F4 takes the end of track's 00.
std::string UnexpectedSong() {
  std::string events = std::string("\x00\x90\x45\x64\x60\x80\x45\x00", 8) + std::string(1, '\0');
  for (int i = 1; i < 100000; ++i) events += std::string("\xF4\x00", 2);
  return OneTrackSong(96, events + "\xF4");
}

struct ModeCase {
  const char* name;
  bool render;  // else --console
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class TerminalMessages : public ::testing::TestWithParam<ModeCase> {};

TEST_P(TerminalMessages, ARepeatedMessageIsOneLineWithItsCountAndNoBox) {
  TempFile song(UnexpectedSong(), "junk.mid");
  const fs::path folder = fs::path(song.Path()).parent_path();
  std::ofstream(folder / "tones.dat", std::ios::binary) << SmallToneFile();
  XServer display(folder.string());
  const std::string environment =
      display.Name().empty() ? std::string("env -u DISPLAY -u WAYLAND_DISPLAY ")
                             : "env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=" + display.Name() + " ";
  const std::string mode = GetParam().render ? " --render " + Quote((folder / "out.wav").string()) + " --tones " +
                                                   Quote((folder / "tones.dat").string())
                                             : std::string(" --console --output null");
  // A box would wait for a click until the timeout.
  CommandResult r = RunCommand("timeout 30 " + environment + QUMPLAY_PATH + mode + " " + Quote(song.Path()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "unexpected (100000 times)\n");
}

INSTANTIATE_TEST_SUITE_P(Modes, TerminalMessages,
                         ::testing::Values(ModeCase{"Render", true}, ModeCase{"Console", false}),
                         [](const ::testing::TestParamInfo<ModeCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace qumbra::test
