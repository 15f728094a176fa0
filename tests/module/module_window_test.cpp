// The module's window with real parts: MIDI input ports on a JACK server
// started by the test, SDL's dummy video and audio drivers, the committed
// 6 x 8 font. The screen is checked in the frame surface it is drawn into.
#include "module/module_window.h"

#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/jack_server_test.h"
#include "platform/sdl_window.h"
#include "support/temp_file.h"

namespace qumbra {
namespace {

namespace fs = std::filesystem;

// Climbs three levels from this source file, tests/module then tests then the root, so the font in
// data/ is found wherever the binary was built. Moving this file to another depth breaks the path.
fs::path SourceDir() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

// A small tone file that a start accepts. Tests that need a failing one overwrite it after
// MakeWindow.
constexpr const char* kToneText =
    "qumbratone 0.7\r\ntone[0]{op[0]{tl(1)}}\r\ntonemap{tone[0]{tn(0)}}\r\n";

// Each test gets a fresh temporary folder, tone file, font and frame on the JACK server shared by
// the suite. The window is a local of the test, so it is destroyed before the font_ and frame_ it
// was given pointers to.
class ModuleWindowTest : public test::JackServerTest {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("QUMBRA_MIDI_API", "jack", 1);  // the server below, even where an ALSA sequencer has ports
    StartServer("module");
  }

  void SetUpOnServer() override {
    ASSERT_TRUE(font_.Load((SourceDir() / "data" / "fnm.dat").c_str(), 6, 8));
    ASSERT_TRUE(frame_.Create(kModuleScreenWidth, kModuleScreenHeight));
    toneFile_ = (folder_ / "tone.dat").string();
    // The unnamed stream closes at the end of the statement, so the text is fully on disk before a
    // window looks at the file.
    std::ofstream(toneFile_, std::ios::binary) << kToneText;
  }

  // A port another program offers: its name as the list shows it.
  std::string AddPort(const std::string& client) {
    // The port exists as long as its RtMidiOut object. ports_ keeps it alive, and clearing ports_
    // makes the port vanish from the server. Ports must be added before the window builds its list
    // to appear in it.
    auto out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, client);
    out->openVirtualPort("out");
    ports_.push_back(std::move(out));
    return client + ":out";
  }

  // The window as start-up leaves it: native window, screen, sound, list.
  void MakeWindow(ModuleWindow& window, int32_t midiIn, bool expectPorts = true) {
    ASSERT_TRUE(window.CreateNative());
    window.SetScreen(&frame_, &font_);
    ASSERT_TRUE(window.OpenSound());
    // The return value tells whether the list has a port at all; the test without ports expects
    // false here and goes on.
    EXPECT_EQ(window.CreateMidiList(), expectPorts);
    ModuleConfig config;
    config.toneFile = toneFile_;
    config.midiIn = midiIn;
    window.Configure(config);
    // Comes after Configure, which tells the window which file to look at. A later CheckToneFile
    // with the file untouched must find nothing new.
    window.RecordToneFileTime();
  }

  // The frame as the three expected lines drawn alone would make it.
  void ExpectScreen(ModuleWindow& window, const std::string& l1, const std::string& l2, const std::string& l3) {
    // Painting runs directly through Dispatch, not through the event queue, so frame_ holds the
    // new screen when the call returns.
    window.Dispatch(kWmPaint, 0, 0);
    DibSurface16 reference;
    ASSERT_TRUE(reference.Create(kModuleScreenWidth, kModuleScreenHeight));
    // The lines start 12 pixels apart, at 8, 20 and 32, which leaves 4 blank rows below each
    // 8-pixel line of text.
    font_.DrawText(reference, 8, 8, l1.c_str());
    font_.DrawText(reference, 8, 20, l2.c_str());
    font_.DrawText(reference, 8, 32, l3.c_str());
    // The whole frame is compared, so remains of an earlier, longer line count as differences too.
    // The ink count guards the comparison itself: two empty surfaces would otherwise agree.
    int inked = 0, differing = 0;
    for (int y = 0; y < kModuleScreenHeight; ++y)
      for (int x = 0; x < kModuleScreenWidth; ++x) {
        inked += reference.PixelAt(x, y) != 0;
        differing += reference.PixelAt(x, y) != frame_.PixelAt(x, y);
      }
    EXPECT_GT(inked, 200) << "the reference text has no ink";
    EXPECT_EQ(differing, 0) << "screen differs from \"" << l1 << "\" / \"" << l2 << "\" / \"" << l3 << "\"";
  }

  // Here n counts from 1 while SelectedIndex counts from 0: index 1 of three ports reads "Midi In
  // Device (2/3)". An empty list gives (0/0).
  std::string Line1(int n, int count) {
    return "Midi In Device (" + std::to_string(n) + "/" + std::to_string(count) + ")";
  }

  // Only the folder of this empty file matters. It must be declared before folder_, which is
  // initialized from its path.
  test::TempFile anchor_{"", "anchor"};
  fs::path folder_ = fs::path(anchor_.Path()).parent_path();
  std::string toneFile_;
  BitmapFont font_;
  DibSurface16 frame_;
  std::vector<std::unique_ptr<RtMidiOut>> ports_;
};

// The third screen line: this one while stopped, kWorking while running.
constexpr const char* kSelect = "Select by LR-Key, and Push RET-Key";
constexpr const char* kWorking = "Fms Module Working...";

TEST_F(ModuleWindowTest, LeftAndRightStayInsideTheListAndReturnStartsEscapeStops) {
  std::vector<std::string> names = {AddPort("keys-a"), AddPort("keys-b"), AddPort("keys-c")};
  ModuleWindow window;
  MakeWindow(window, 1);
  ASSERT_EQ(window.Midi().Count(), 3);
  // A midiIn of 1 selects index 0. The expected name is taken from the window's own list, so the
  // test does not depend on the order in which the server reports the ports.
  ExpectScreen(window, Line1(1, 3), window.Midi().Name(0), kSelect);
  EXPECT_NE(std::string(window.Midi().Name(0)).find("keys-"), std::string::npos);

  struct Step {
    int32_t key;
    int32_t selected;
  };
  // From index 0, Right goes to 1 and 2 and then stays at 2; Left goes to 1 and 0 and stays at 0.
  // Escape, Up and a letter change nothing while stopped. The last Right leaves index 1 for the
  // start below.
  const std::vector<Step> steps = {{kVkRight, 1}, {kVkRight, 2}, {kVkRight, 2},  {kVkLeft, 1},
                                   {kVkLeft, 0},  {kVkLeft, 0},  {kVkEscape, 0}, {kVkUp, 0},
                                   {'A', 0},      {kVkRight, 1}};
  for (const Step& s : steps) {
    window.OnKey(s.key);
    EXPECT_EQ(window.SelectedIndex(), s.selected) << "key " << s.key;
    EXPECT_FALSE(window.IsRunning());
  }
  ExpectScreen(window, Line1(2, 3), window.Midi().Name(1), kSelect);

  window.OnKey(kVkReturn);
  ASSERT_TRUE(window.IsRunning());
  EXPECT_TRUE(window.Midi().IsOpen());
  ExpectScreen(window, Line1(2, 3), window.Midi().Name(1), kWorking);
  // Running: only Escape counts.
  for (int32_t key : {kVkLeft, kVkRight, kVkReturn, int32_t{'Q'}}) {
    window.OnKey(key);
    EXPECT_EQ(window.SelectedIndex(), 1);
    EXPECT_TRUE(window.IsRunning());
  }
  // Stopping closes the input and brings back the selection line, with the same device still
  // selected.
  window.OnKey(kVkEscape);
  EXPECT_FALSE(window.IsRunning());
  EXPECT_FALSE(window.Midi().IsOpen());
  ExpectScreen(window, Line1(2, 3), window.Midi().Name(1), kSelect);
}

TEST_F(ModuleWindowTest, MidiInBeyondTheListPreselectsTheLastDevice) {
  AddPort("keys-a");
  AddPort("keys-b");
  // The value goes through the real configuration reader. With two ports, 3 is past the end and
  // must become index 1, shown as 2/2.
  test::TempFile ini("MidiIn(3)\r\n", "module.ini");
  ModuleConfig config;
  config.ReadConfig(ini.c_str());
  ModuleWindow window;
  ASSERT_TRUE(window.CreateNative());
  window.SetScreen(&frame_, &font_);
  ASSERT_TRUE(window.CreateMidiList());
  window.Configure(config);
  EXPECT_EQ(window.SelectedIndex(), 1);
  ExpectScreen(window, Line1(2, 2), window.Midi().Name(1), kSelect);
}

TEST_F(ModuleWindowTest, NoPortShowsNoNameAndReturnDoesNothing) {
  ModuleWindow window;
  // Asks for the second device of an empty list; the index must still come out as 0.
  MakeWindow(window, 2, /*expectPorts=*/false);
  EXPECT_EQ(window.Midi().Count(), 0);
  EXPECT_EQ(window.SelectedIndex(), 0);
  // With nothing to open, Return must also stay silent and not report an open error.
  testing::internal::CaptureStderr();
  for (int32_t key : {kVkReturn, kVkRight, kVkLeft}) window.OnKey(key);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(window.IsRunning());
  ExpectScreen(window, Line1(0, 0), "", kSelect);
}

TEST_F(ModuleWindowTest, ToneFileErrorIsReportedOnceWithItsLine) {
  AddPort("keys-a");
  ModuleWindow window;
  MakeWindow(window, 1);
  std::string text = "qumbratone 0.7\r\n";
  for (int line = 2; line < 12; ++line) text += "// line " + std::to_string(line) + "\r\n";
  text += "tone[0]{op[0]{nosuchword(1)}}\r\n";  // line 12
  // Written after the window was set up, so the error can only be found if Return reads the file
  // anew.
  std::ofstream(toneFile_, std::ios::binary | std::ios::trunc) << text;
  testing::internal::CaptureStderr();
  auto started = std::chrono::steady_clock::now();
  window.OnKey(kVkReturn);
  auto took = std::chrono::steady_clock::now() - started;
  // The exact comparison also fails on a second report of the same error.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tone file error at line 12\n");
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_FALSE(window.IsRunning());
  EXPECT_FALSE(window.Midi().IsOpen());
  ExpectScreen(window, Line1(1, 1), window.Midi().Name(0), kSelect);
}

TEST_F(ModuleWindowTest, MissingToneFileIsTriedFourTimes) {
  AddPort("keys-a");
  ModuleWindow window;
  MakeWindow(window, 1);
  fs::remove(toneFile_);
  testing::internal::CaptureStderr();
  auto started = std::chrono::steady_clock::now();
  window.OnKey(kVkReturn);
  auto took = std::chrono::steady_clock::now() - started;
  // Four attempts must leave a single "cannot open" line, followed by the error of the start as a
  // whole.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cannot open tone file " + toneFile_ + ": No such file or directory\nfms sound module create error\n");
  EXPECT_GE(took, std::chrono::milliseconds(30)) << "three waits of 10 ms between the four attempts";
  EXPECT_FALSE(window.IsRunning());
}

TEST_F(ModuleWindowTest, PortGoneSinceTheListIsAnOpenErrorAndAStartLaterWorks) {
  AddPort("keys-a");
  ModuleWindow window;
  MakeWindow(window, 1);
  // Copied as a string before the port goes, because the screen must still show this name after
  // the failed start.
  const std::string name = window.Midi().Name(0);
  ports_.clear();  // the other program ends
  testing::internal::CaptureStderr();
  window.OnKey(kVkReturn);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "midi in open error\n");
  EXPECT_FALSE(window.IsRunning());
  ExpectScreen(window, Line1(1, 1), name, kSelect);

  AddPort("keys-a");  // back under the same name
  // The list is not built again: the entry from before must open once a port of that name is back.
  window.OnKey(kVkReturn);
  EXPECT_TRUE(window.IsRunning());
}

TEST_F(ModuleWindowTest, ChangedToneFileRestartsAndABrokenOneStops) {
  AddPort("keys-a");
  ModuleWindow window;
  MakeWindow(window, 1);
  window.OnKey(kVkReturn);
  ASSERT_TRUE(window.IsRunning());

  window.CheckToneFile();  // unchanged: nothing happens
  EXPECT_TRUE(window.IsRunning());

  // The time is moved explicitly, since a quick rewrite could leave a file with the same time
  // stamp.
  auto later = fs::last_write_time(toneFile_) + std::chrono::seconds(2);
  fs::last_write_time(toneFile_, later);
  testing::internal::CaptureStderr();
  window.CheckToneFile();  // Stop and Start: running again, nothing to report
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(window.IsRunning());
  EXPECT_TRUE(window.Midi().IsOpen());

  std::ofstream(toneFile_, std::ios::binary | std::ios::trunc) << "qumbratone 0.7\r\ntone[0]{bad(1)}\r\n";
  // Set after the writing, which itself changes the time. The file is now four seconds past its
  // first time.
  fs::last_write_time(toneFile_, later + std::chrono::seconds(2));
  testing::internal::CaptureStderr();
  window.CheckToneFile();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tone file error at line 2\n");
  EXPECT_FALSE(window.IsRunning());
  ExpectScreen(window, Line1(1, 1), window.Midi().Name(0), kSelect);
}

// The watch runs on the window's own timer through the message loop's
// events: a change is picked up without anyone calling CheckToneFile.
TEST_F(ModuleWindowTest, WatchTimerPicksUpAChangeWithinAFewTicks) {
  AddPort("keys-a");
  ModuleWindow window;
  MakeWindow(window, 1);
  window.OnKey(kVkReturn);
  ASSERT_TRUE(window.IsRunning());
  std::ofstream(toneFile_, std::ios::binary | std::ios::trunc) << "qumbratone 0.7\r\n\r\ntone[0]{bad(1)}\r\n";
  fs::last_write_time(toneFile_, fs::last_write_time(toneFile_) + std::chrono::seconds(2));
  testing::internal::CaptureStderr();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Ends as soon as the broken file stops the window. The deadline keeps a dead timer from hanging
  // the test.
  while (window.IsRunning() && std::chrono::steady_clock::now() < deadline) {
    NativeEvent event;
    if (!PollNativeEvent(event)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // Plays the message loop's part: only timer events of this window are passed on, and other
    // events are dropped.
    if (event.kind == NativeEventKind::Timer && event.windowId == window.Handle()->Id())
      window.Dispatch(kWmTimer, event.timerId, 0);
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(window.IsRunning()) << "no watch tick in 20 s";
  EXPECT_EQ(err, "tone file error at line 3\n");
}

}  // namespace
}  // namespace qumbra
