// MIDI-OUT on a real JACK server (its dummy driver, started by the test):
// the output chosen by the settings receives what the song sends, byte for
// byte.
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
#include "support/jack_server.h"

namespace qumbra {
namespace {

using Bytes = std::vector<unsigned char>;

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
  if (!test::JackServer::Installed()) GTEST_SKIP() << "jackd is not installed (scripts/setup installs it)";
  test::JackServer jack;
  ASSERT_TRUE(jack.Start("player")) << "jackd did not start";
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

  // A new JACK connection counts from a later cycle, which a loaded machine
  // may run late: probe with active sensing until the sink hears, then let
  // the probes in flight drain.
  Bytes probe;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       probe.empty() && std::chrono::steady_clock::now() < deadline;) {
    port.SendShort(0xFE);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sink.getMessage(&probe);
  }
  ASSERT_FALSE(probe.empty()) << "the sink never heard the port";
  for (auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
       std::chrono::steady_clock::now() < quiet;) {
    sink.getMessage(&probe);
    if (!probe.empty()) quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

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
