// qumbra as a user runs it. Headless start-ups on SDL's dummy drivers; then
// the whole path with real parts: a JACK server on its dummy driver, a
// window on Xvfb that gets Return through the X server, notes from a JACK
// MIDI client into the module's input, and the sound in the file SDL's disk
// audio driver writes at real-time pace.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/jack_server.h"
#include "run_command.h"
#include "support/temp_file.h"
#include "x_session.h"

namespace qumbra::test {
namespace {

namespace fs = std::filesystem;

// Program 0 is a plain sine; drum note 60 plays the same sine at key 81.
constexpr const char* kToneText =
    "qumbratone 0.7\r\n"
    "tone[0]{op[0]{tl(1)}}\r\n"
    "tone[1]{op[0]{tl(1)}}\r\n"
    "tonemap{tone[0]{tn(0)}}\r\n"
    "drumset[0]{note[60]{tn(1) sc(81)}}\r\n";
// The same with program 0 an octave up.
constexpr const char* kToneTextOctaveUp =
    "qumbratone 0.7\r\n"
    "tone[0]{op[0]{tl(1) mul(2)}}\r\n"
    "tone[1]{op[0]{tl(1)}}\r\n"
    "tonemap{tone[0]{tn(0)}}\r\n"
    "drumset[0]{note[60]{tn(1) sc(81)}}\r\n";

// A copy of the program in a folder of its own with the files it opens.
class ModuleProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(QUMBRA_PATH, Program());
    fs::copy_file(fs::path(QUMBRA_BIN_DIR) / "fnm.dat", Folder() / "fnm.dat");
    std::ofstream(Folder() / "tone.dat", std::ios::binary) << kToneText;
  }
  fs::path Folder() const { return fs::path(anchor_.Path()).parent_path(); }
  std::string Program() const { return (Folder() / "qumbra").string(); }
  std::string Ini() const { return ReadFile((Folder() / "module.ini").string()); }

  TempFile anchor_{"", "anchor"};
};

struct StartCase {
  const char* name;
  const char* env;  // before the program on the command line
  bool removeFont;
  const char* err;
  int status;
  bool iniWritten;
};

class ModuleStartUp : public ModuleProgram, public ::testing::WithParamInterface<StartCase> {};

// No MIDI service to reach: the module still shows its screen and runs
// until the system asks it to end (SIGTERM here), then ends with 0.
TEST_P(ModuleStartUp, ReportsAndEndsAsDocumented) {
  const StartCase& c = GetParam();
  if (c.removeFont) fs::remove(Folder() / "fnm.dat");
  const std::string noJack = "JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=qumbra-nobody-" +
                             std::to_string(getpid()) + " QUMBRA_MIDI_API=jack SDL_VIDEODRIVER=dummy ";
  CommandResult r = RunCommand(noJack + c.env + " timeout --preserve-status -s TERM 3 " + Quote(Program()));
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err, c.err);
  if (c.iniWritten)
    EXPECT_EQ(Ini(), "MidiIn(1)\r\nToneFile(tone.dat)\r\nBufLen(100)\r\nVoice(24)\r\nLvShift(6)\r\n");
  else
    EXPECT_FALSE(fs::exists(Folder() / "module.ini"));
}

INSTANTIATE_TEST_SUITE_P(
    Headless, ModuleStartUp,
    ::testing::Values(StartCase{"NoMidiInput", "SDL_AUDIODRIVER=dummy", false, "midi in create error\n", 0, true},
                      StartCase{"NoFont", "SDL_AUDIODRIVER=dummy", true, "dib font 6-8 create error\n", 255, false},
                      StartCase{"NoSoundOutput", "SDL_AUDIODRIVER=nosuchdriver", false, "dsound create error\n", 255,
                                false}),
    [](const ::testing::TestParamInfo<StartCase>& p) { return std::string(p.param.name); });

// Raw S16 stereo from the disk driver.
std::vector<int16_t> LeftChannel(const std::string& raw) {
  std::vector<int16_t> left;
  for (size_t i = 0; i + 3 < raw.size(); i += 4)
    left.push_back(static_cast<int16_t>(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8));
  return left;
}

// The first frame at or after from that is clearly not silence; none: -1.
int64_t Onset(const std::vector<int16_t>& left, int64_t from) {
  for (int64_t i = std::max<int64_t>(from, 0); i < static_cast<int64_t>(left.size()); ++i)
    if (std::abs(left[static_cast<size_t>(i)]) > 300) return i;
  return -1;
}

// Upward zero crossings over 100 ms starting 20 ms into the note, in Hz.
double Pitch(const std::vector<int16_t>& left, int64_t onset) {
  const size_t start = static_cast<size_t>(onset) + 882, end = start + 4410;
  if (end > left.size()) return 0.0;
  int crossings = 0;
  for (size_t i = start + 1; i < end; ++i) crossings += left[i - 1] < 0 && left[i] >= 0;
  return crossings * 10.0;
}

off_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

class ModuleLive : public ModuleProgram {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd", "jack_lsp"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    if (!JackServer::Installed()) GTEST_SKIP() << "jackd is not installed (scripts/setup installs it)";
    ModuleProgram::SetUp();
    ASSERT_TRUE(jack_.Start("e2e")) << "jackd did not start";
    std::string why;
    ASSERT_TRUE(x_.Start(640, 480, false, why)) << why;
    display_ = x_.Display();
  }
  void TearDown() override {
    if (module_ > 0) {
      kill(module_, SIGKILL);
      WaitExit(module_);
    }
    x_.Stop();
    jack_.Stop();
    // The tests after this one start programs too: the display is gone and
    // the suppressions file with the folder.
    for (const auto& [name, value] : savedEnv_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  // setenv for the module this test starts, undone by TearDown.
  void SetEnv(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    savedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }

  CommandResult X(const std::string& command) { return x_.X(command); }

  void Send(RtMidiOut& out, std::vector<unsigned char> bytes) { out.sendMessage(&bytes); }

  JackServer jack_;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
  XSession x_;
  std::string display_;
  pid_t module_ = -1;
};

TEST_F(ModuleLive, PlaysWhatArrivesSwitchesDrumsAndReloadsTheToneFile) {
  // Two programs offer ports; module.ini picks the second.
  auto other = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "e2e-other");
  other->openVirtualPort("out");
  auto keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "e2e-keys");
  keys->openVirtualPort("out");
  std::ofstream(Folder() / "module.ini", std::ios::binary) << "MidiIn(2)\r\nBufLen(100)\r\n";

  const std::string audio = (Folder() / "out.raw").string();
  const std::string log = (Folder() / "qumbra.log").string();
  SetEnv("DISPLAY", display_);
  SetEnv("SDL_AUDIODRIVER", "disk");
  SetEnv("SDL_DISKAUDIOFILE", audio);
  SetEnv("QUMBRA_MIDI_API", "jack");
#ifdef QUMBRA_SANITIZED_BUILD
  // The session bus library that SDL's X11 video opens keeps a buffer to
  // the end of the process; not ours to free.
  std::ofstream(Folder() / "lsan.supp") << "leak:libdbus-1.so\n";
  const std::string lsan = "suppressions=" + (Folder() / "lsan.supp").string();
  SetEnv("LSAN_OPTIONS", lsan + ":print_suppressions=0");
#endif
  module_ = Spawn({Program()}, log);
  ASSERT_GT(module_, 0);

  CommandResult found = X("xdotool search --sync --name 'qumbra 0.70'");
  ASSERT_EQ(found.status, 0) << "no window: " << ReadFile(log);
  const std::string window = found.out.substr(0, found.out.find('\n'));
  EXPECT_EQ(X("xdotool getwindowname " + window).out, "qumbra 0.70 [module ver.]\n");
  EXPECT_EQ(X("xdotool getwindowgeometry " + window).out.find("Geometry: 240x48") != std::string::npos, true);
  EXPECT_EQ(Ini(), "MidiIn(2)\r\nBufLen(100)\r\n") << "a clean file stays as it is";

  ASSERT_EQ(X("xdotool windowfocus --sync " + window).status, 0);
  ASSERT_EQ(X("xdotool key Return").status, 0);
  // Running once the module's input is connected to the picked port.
  ASSERT_TRUE(WaitFor(
      [&] {
        std::string ports = RunCommand("jack_lsp -c").out;
        size_t own = ports.find("\nqumbra");
        return own != std::string::npos && ports.find("e2e-keys:out", own) != std::string::npos;
      },
      std::chrono::seconds(20)))
      << RunCommand("jack_lsp -c").out << ReadFile(log);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the connection counts from a later cycle
  X("xwd -root -silent -out " + Quote((Folder() / "running.xwd").string()));
  if (const char* keep = std::getenv("QUMBRA_SCREENSHOT"))
    fs::copy_file(Folder() / "running.xwd", keep, fs::copy_options::overwrite_existing);
  {
    // The screen on the X server: white 6 x 8 text on black in three rows,
    // each as long as its line, the last one saying it works.
    ScreenShot shot(ReadFile((Folder() / "running.xwd").string()));
    ASSERT_TRUE(shot.valid);
    std::string geometry = X("xdotool getwindowgeometry " + window).out;
    unsigned left = 0, top = 0;
    ASSERT_EQ(std::sscanf(geometry.c_str() + geometry.find("Position: "), "Position: %u,%u", &left, &top), 2)
        << geometry;
    const std::vector<std::string> lines = {"Midi In Device (2/2)", "e2e-keys:out", "Fms Module Working..."};
    int stray = 0;
    std::vector<int> rightmost(lines.size(), -1);
    for (uint32_t y = 0; y < 48; ++y)
      for (uint32_t x = 0; x < 240; ++x) {
        uint32_t pixel = shot.At(left + x, top + y);
        if (pixel == 0) continue;
        size_t row = y >= 8 && y < 16 ? 0 : y >= 20 && y < 28 ? 1 : y >= 32 && y < 40 ? 2 : 3;
        const bool white = (pixel & 0xF0F0F0) == 0xF0F0F0;  // 31 of 31 in each channel, however widened
        if (row == 3 || !white) {
          ++stray;
          continue;
        }
        rightmost[row] = std::max(rightmost[row], static_cast<int>(x));
      }
    EXPECT_EQ(stray, 0) << "ink outside the text rows or not white";
    for (size_t i = 0; i < lines.size(); ++i) {
      const int cells = static_cast<int>(lines[i].size());
      EXPECT_GE(rightmost[i], 8 + 6 * (cells - 1)) << lines[i];
      EXPECT_LT(rightmost[i], 8 + 6 * cells) << lines[i];
    }
  }

  struct Note {
    const char* what;
    uint8_t channel, key;
    double hz;
    off_t sentAt = 0;
  };
  std::vector<Note> notes;
  auto play = [&](Note note) {
    note.sentAt = FileSize(audio);
    Send(*keys, {static_cast<unsigned char>(0x90 | note.channel), note.key, 100});
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Send(*keys, {static_cast<unsigned char>(0x80 | note.channel), note.key, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    notes.push_back(note);
  };
  // Bytes no sender should send, first: the module plays on as if nothing came.
  Send(*keys, {0x45, 0x22});
  Send(*keys, {0xF7});
  Send(*keys, {0xF0, 0xF7});
  Send(*keys, {0xF4});
  Send(*keys, {0xFF});
  std::vector<unsigned char> longJunk(300, 0x7F);
  longJunk.front() = 0xF0;
  longJunk.back() = 0xF7;
  Send(*keys, longJunk);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  play({"key 69 on channel 1", 0, 69, 440.0});
  // GS use-for-rhythm-part for part 1 (MIDI channel 1): drum note 60 sounds at key 81.
  Send(*keys, {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15, 0x02, 0x18, 0xF7});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  play({"drum 60 on channel 1", 0, 60, 880.0});
  // A new tone file: the watch restarts the engine with it.
  std::ofstream(Folder() / "tone.dat", std::ios::binary | std::ios::trunc) << kToneTextOctaveUp;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  play({"key 69 after the reload", 1, 69, 880.0});
  play({"key 60 on channel 1 after the reload (drums reset)", 0, 60, 523.25});

  // The end as the window manager's close does it.
  kill(module_, SIGTERM);
  int status = WaitExit(module_);
  module_ = -1;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(log), "") << "no message box";

  const std::vector<int16_t> left = LeftChannel(ReadFile(audio));
  for (const Note& n : notes) {
    const int64_t sent = n.sentAt / 4;
    const int64_t onset = Onset(left, sent);
    ASSERT_GE(onset, 0) << n.what << ": no sound";
    const double latencyMs = static_cast<double>(onset - sent) / 44.1;
    std::printf("%s: onset %.0f ms after sending, %.1f Hz\n", n.what, latencyMs, Pitch(left, onset));
    RecordProperty(std::string("latency_ms ") + n.what, static_cast<int>(latencyMs));
    // Buffer length + 50 ms behind, and the sound device's own buffers; never a second.
    EXPECT_GE(latencyMs, 100.0) << n.what;
    EXPECT_LE(latencyMs, 1000.0) << n.what;
    EXPECT_NEAR(Pitch(left, onset), n.hz, n.hz * 0.03) << n.what;
  }
}

}  // namespace
}  // namespace qumbra::test
