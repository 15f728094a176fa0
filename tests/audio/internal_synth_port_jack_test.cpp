// The player's internal synthesizer on JACK ($QUMPLAY_AUDIO=jack), on a real
// server: it connects itself to the playback ports, and a message the
// sequencer sends is heard exactly one period after the frame time at which
// it was sent; qumplay --console then counts the xruns on its status line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../platform/scoped_env.h"
#include "../player/player_test_support.h"
#include "audio_test_util.h"
#include "jack_test_clients.h"
#include "player/internal_synth_port.h"
#include "shell/console_play.h"
#include "support/jack_server.h"

namespace qumbra {
namespace {

constexpr uint32_t kPeriod = 256;

TEST(InternalSynthOnJack, PlaysEachMessageOnePeriodAfterItWasSent) {
  if (!test::JackServer::Installed()) GTEST_SKIP() << "jackd is not installed (scripts/setup installs it)";
  test::JackServer server;
  ASSERT_TRUE(server.Start("player"));
  test::ScopedEnv audio("QUMPLAY_AUDIO", "jack");
  // The port opens "fmstone.dat" in the current folder.
  test::TempFile tones(test::SoundingToneFile(), "fmstone.dat");
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(tones.Path()).parent_path());
  test::AudioRecorder recorder(44100 * 30);
  ASSERT_TRUE(recorder.Open());
  InternalSynthPort port;
  const bool created = port.Create(100, 24, 6);
  std::filesystem::current_path(home);
  ASSERT_TRUE(created);
  ASSERT_TRUE(port.OnJack());
  jack_port_t* left = jack_port_by_name(recorder.Raw(), "qumplay:out_left");
  ASSERT_NE(left, nullptr);
  EXPECT_TRUE(jack_port_connected_to(left, "system:playback_1"));

  ASSERT_TRUE(recorder.Connect("qumplay:out_left", recorder.PortName(0)));
  ASSERT_TRUE(recorder.Connect("qumplay:out_right", recorder.PortName(1)));
  // The dummy server runs without real-time priority: on a loaded machine
  // a cycle can come late and the recording miss a period, which shifts
  // the frames it counts. Such a try measures nothing and is made again.
  bool measured = false;
  for (int attempt = 0; attempt < 5 && !measured; ++attempt) {
    port.SendShort(0x0078B0u);  // all sound off, from the try before
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint32_t xruns = port.Xruns();
    recorder.Restart();
    ASSERT_TRUE(test::WaitFor([&] { return recorder.Frames() >= 4 * kPeriod; }));
    const uint32_t before = jack_frame_time(recorder.Raw());
    port.SendShort(0x643C90u);  // note-on key 60
    const uint32_t after = jack_frame_time(recorder.Raw());
    ASSERT_TRUE(
        test::WaitFor([&] { return recorder.Frames() >= after + kPeriod + 1024 - recorder.FirstFrameTime(); }));
    if (recorder.Gaps() != 0 || port.Xruns() != xruns) continue;
    measured = true;
    const int64_t heard = recorder.FirstSound();
    ASSERT_GE(heard, 0);
    const uint32_t heardAt = recorder.FirstFrameTime() + static_cast<uint32_t>(heard);
    // At the stamp + one period (+ the envelope's hold samples), the stamp
    // being read between before and after.
    EXPECT_GE(static_cast<int32_t>(heardAt - (before + kPeriod)), 0);
    EXPECT_LE(static_cast<int32_t>(heardAt - (after + kPeriod)), 2);
  }
  EXPECT_TRUE(measured) << "every try lost a period";
  recorder.Close();
  port.Close();
}

TEST(InternalSynthOnJack, TheConsoleLineShowsTheXrunCount) {
  if (!test::JackServer::Installed()) GTEST_SKIP() << "jackd is not installed (scripts/setup installs it)";
  test::JackServer server;
  ASSERT_TRUE(server.Start("console"));
  test::ScopedEnv audio("QUMPLAY_AUDIO", "jack");
  test::TempFile tones(test::SoundingToneFile(), "fmstone.dat");
  const std::filesystem::path folder = std::filesystem::path(tones.Path()).parent_path();
  // Half a second of one note at 120 beats a minute.
  std::ofstream(folder / "song.mid", std::ios::binary)
      << test::Smf(96, {test::Ev(0, {0x90, 60, 100}) + test::Ev(96, {0x80, 60, 0})}, 0);
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  ConsoleOptions options;
  options.song = "song.mid";
  options.output = 2;  // qumbra
  options.noFallback = true;
  ::testing::internal::CaptureStdout();
  const int status = PlayInConsole(options);
  const std::string out = ::testing::internal::GetCapturedStdout();
  std::filesystem::current_path(home);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("tempo 120.00  xruns 0  "), std::string::npos) << out;
}

}  // namespace
}  // namespace qumbra
